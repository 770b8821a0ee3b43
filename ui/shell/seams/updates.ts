// Seam of the update flow. The App registers its pre-install guard here; the
// update flow fills this in with its own hook slot. Until then there is no
// update flow, so nothing is registered ("not available yet").

export type PreInstallHook = () => Promise<void>;

export function setPreInstallHook(_hook: PreInstallHook): () => void {
  return () => {};
}
