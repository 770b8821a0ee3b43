// Seam of the update flow: the App registers its pre-install guard here.
export { setPreInstallHook } from '../updates';
export type { PreInstallHook } from '../updates';
