// Package files the host was writing when its last page or the host itself
// went (a window closed, a host killed, a page reloaded mid-export). The host
// has taken away what they left beside their places, whose earlier files are
// as they were; the reader is told which exports did not finish.
import { invoke } from '../host/ipc';

/** The names of the package files whose writes did not finish, each told once. */
export async function unfinishedPackageFiles(): Promise<string[]> {
  const places = await invoke<string[]>('plugin:fs|unfinished_beside');
  return [...new Set(places.map((place) => place.slice(place.lastIndexOf('/') + 1)))];
}
