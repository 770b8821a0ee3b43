// The engine's view manager listens on the window for the page's unload, and
// by way of its stage for turns of the screen, and never stops: the first is
// added anonymously, the second removed under a misspelt event name. Either
// kept every closed book's manager, its rendition and the hooks a reader
// registered on it reachable from the window, and with them the book's whole
// bytes (a closed 500 MB EPUB stayed in the page, once for every opening).

interface ManagerInternals {
  settings: { fullsize?: boolean };
  container?: HTMLElement;
  onScroll(): void;
  _onScroll?: () => void;
  stage?: { orientationChangeFunc?: EventListener };
  destroy(): void;
}

interface ManagerPrototype {
  addEventListeners(this: ManagerInternals): void;
  destroy(this: ManagerInternals): void;
}

/** What the engine's rendition answers when asked for its default view manager. */
interface RenditionClass {
  prototype: object;
}

/** Has the engine's default view manager leave the window alone once it is destroyed. */
export function releaseManagerListeners(rendition: RenditionClass): void {
  const requireManager = (rendition.prototype as { requireManager(name: string): { prototype: ManagerPrototype } }).requireManager;
  const manager = requireManager.call(undefined, 'default').prototype;
  // The page's unload ends the page: the manager need not be told.
  manager.addEventListeners = function () {
    const scroller = this.settings.fullsize ? window : this.container;
    this._onScroll = this.onScroll.bind(this);
    scroller?.addEventListener('scroll', this._onScroll);
  };
  const destroy = manager.destroy;
  manager.destroy = function () {
    const turned = this.stage?.orientationChangeFunc;
    if (turned) window.removeEventListener('orientationchange', turned);
    destroy.call(this);
  };
}
