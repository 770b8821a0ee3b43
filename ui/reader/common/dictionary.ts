// The dictionary action of the readers: only hosts with a dictionary of
// their own offer it, and only for one English word.
import { invoke } from '../../host/ipc';
import { isNativeIos, isNativeMac } from '../../host/platform';

const edgeNonLetters = /^[^A-Za-z]+|[^A-Za-z]+$/g;
const word = /^[A-Za-z][A-Za-z'-]{0,30}$/;

/** The word a selection offers, letter case kept; null when it holds none or more than one. */
export function dictionaryWord(text: string): string | null {
  const trimmed = text.trim().replace(edgeNonLetters, '');
  return word.test(trimmed) ? trimmed : null;
}

export function hasSystemDictionary(): boolean {
  return isNativeMac() || isNativeIos();
}

/** The definition, or null without a word, without a dictionary, or when the dictionary has no entry. */
export async function lookupDefinition(text: string): Promise<string | null> {
  const found = dictionaryWord(text);
  if (!found || !hasSystemDictionary()) return null;
  return invoke<string | null>('lookup_system_dictionary', { word: found });
}

/** Settles once the platform's own dictionary view has been shown; only the iOS host has one. */
export async function openSystemDictionary(text: string): Promise<void> {
  const found = dictionaryWord(text);
  if (!found || !isNativeIos()) return;
  await invoke('plugin:native-auth|open_dictionary', { word: found });
}
