// The mark classes of the engine's page overlay; the reader adjusts how a mark's boxes are drawn.
declare module 'marks-pane' {
  export class Highlight {}
}
