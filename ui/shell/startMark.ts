// The first module the page runs. The start benchmark's mark (bench/start):
// the main script has arrived and been compiled, and its modules begin to run.
performance.mark('tervalon:modules run');
