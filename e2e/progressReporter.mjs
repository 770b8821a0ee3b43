// A test reporter beside TAP for runFiles.mjs: one JSON line as each test of a
// file starts and as it ends, so that a file ended past its bound can be said
// to have been in the middle of which test (TAP names a test only once it ends).
export default async function* progressReporter(source) {
  for await (const event of source) {
    const { name, nesting } = event.data ?? {};
    if (event.type === 'test:dequeue') yield `${JSON.stringify({ at: 'start', name, nesting })}\n`;
    else if (event.type === 'test:complete') yield `${JSON.stringify({ at: 'end', name, nesting })}\n`;
  }
}
