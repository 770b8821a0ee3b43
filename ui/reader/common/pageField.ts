// The page field's text, read as the platform reads a number, so "1e1" is
// page 10 and an empty field is 0 (no page).

export function parsePageText(text: string, total: number): number | null {
  const number = Number(text.trim());
  return Number.isInteger(number) && number >= 1 && number <= total ? number : null;
}
