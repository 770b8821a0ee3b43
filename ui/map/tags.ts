// Tags as the reader types them: one text, separated by commas.

/** Splits at ASCII and full-width commas; pieces are trimmed and empty ones dropped. */
export function parseTags(answer: string): string[] {
  return answer
    .split(/[,，]/)
    .map((tag) => tag.trim())
    .filter((tag) => tag !== '');
}

export function tagsText(tags: readonly string[] | undefined): string {
  return (tags ?? []).join(', ');
}
