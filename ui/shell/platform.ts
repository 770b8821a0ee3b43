// The platform tests live in ui/host/platform.ts. This re-export stays only
// until the import and reader modules import them from there.
export * from '../host/platform';
