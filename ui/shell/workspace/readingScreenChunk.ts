// The open book's screen (its map canvas and the readers' frame) as a chunk
// loaded on demand: the library's first frame waits for none of it.
import { chunkComponent } from '../../reader/common/chunkComponent';

export const ReadingScreen = chunkComponent(() => import('./ReadingScreen').then((chunk) => chunk.ReadingScreen));
