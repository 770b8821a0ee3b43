import type { Plugin } from 'vite';

export const decodedStreamLimit: number;
export const patternFoldLimit: number;
export function boundEngineFile(file: string, source: string): string | null;
export function boundedPdfEngine(): Plugin;
export const pictureLeftOutEvent: string;
