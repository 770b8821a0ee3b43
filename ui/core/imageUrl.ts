// Pictures are shown in the page; a package or a pulled record must not make it fetch anything.
export const isImageUrl = (value: unknown): value is string => typeof value === 'string' && /^data:image\//i.test(value);
