// A page's start tells the reader once what its last page left under way: in
// the host after the page's process ended (and after a start that swept away
// an import the app was closed in), in the browser after a reload that swept
// away an unfinished import. A mark of another page's import under way now
// stays for that page.
import { beforeEach, describe, expect, it } from 'vitest';
import { workMark } from '../../host/workMarks';
import { tellStartNotices, type StartNotice } from './startNotices';

const mark = workMark('tervalon-test-import-under-way');
const left = workMark('tervalon-test-import-left');

beforeEach(() => {
  mark.clear();
  left.clear();
});

describe('the notices of a page start', () => {
  it.each([
    // [what, restarted, onePage, marked, swept, told, mark kept, left on purpose]
    ['the host after its page ended during an import', true, true, 'A.pdf', [], [{ kind: 'stoppedImport', name: 'A.pdf' }], false, false],
    ['the host after its page ended during an import it had left', true, true, 'A.pdf', [], [{ kind: 'stoppedImport', name: 'A.pdf' }], false, true],
    ['the host reloaded on purpose during batches', false, true, 'R.tervalon', ['b1'], [{ kind: 'leftImport', name: 'R.tervalon' }], false, true],
    ['the host after its page ended during batches', true, true, 'R.tervalon', ['b1'], [{ kind: 'stoppedImport', name: 'R.tervalon' }], false, false],
    ['the host after its page ended with no import', true, true, null, [], [{ kind: 'restarted' }], false, false],
    ['the host started after it was closed during batches', false, true, 'R.tervalon', ['b1'], [{ kind: 'stoppedImport', name: 'R.tervalon' }], false, false],
    ['the host started after a small import it was closed in', false, true, 'A.pdf', [], [], false, false],
    ['the browser reloaded during batches', false, false, 'R.tervalon', ['b1'], [{ kind: 'leftImport', name: 'R.tervalon' }], false, true],
    ['the browser whose page ended during batches', false, false, 'R.tervalon', ['b1'], [{ kind: 'stoppedImport', name: 'R.tervalon' }], false, false],
    ['the browser while another page imports', false, false, 'R.tervalon', [], [], true, false],
    ['the browser with nothing under way', false, false, null, [], [], false, false],
  ] as const)('%s', async (_what, restarted, onePage, marked, swept, told, kept, leftOnPurpose) => {
    if (marked) mark.set(marked);
    if (marked && leftOnPurpose) left.set(marked);
    const notices: StartNotice[] = [];
    await tellStartNotices({ restarted, onePage, mark, left, sweep: async () => [...swept], tell: (notice) => notices.push(notice) });
    expect(notices).toEqual(told);
    expect(mark.take()).toBe(kept ? marked : null);
    expect(left.take()).toBeNull();
  });

  it('tells of a restart at once, before the sweep answers, and nothing more when the sweep fails', async () => {
    mark.set('A.pdf');
    const notices: StartNotice[] = [];
    let fail = (_error: Error) => {};
    const done = tellStartNotices({
      restarted: true,
      onePage: true,
      mark,
      left,
      sweep: () => new Promise<string[]>((_resolve, reject) => (fail = reject)),
      tell: (notice) => notices.push(notice),
    });
    expect(notices).toEqual([{ kind: 'stoppedImport', name: 'A.pdf' }]);
    fail(new Error('store gone'));
    await done;
    expect(notices).toHaveLength(1);
  });
});
