// Passwords that opened a document, remembered per source object (a buffer,
// or a host book file) for as long as that object lives, and never written
// anywhere.

const rememberedPasswords = new WeakMap<object, string>();

export function rememberedPassword(buffer: object): string | undefined {
  return rememberedPasswords.get(buffer);
}

export function rememberPassword(buffer: object, password: string): void {
  rememberedPasswords.set(buffer, password);
}

export function forgetPassword(buffer: object): void {
  rememberedPasswords.delete(buffer);
}

/** The reader closed the password prompt. The message is the engine's; a caller that shows it words it in the reader's language. */
export class PdfPasswordCancelled extends Error {
  constructor(message = 'Opening the PDF was cancelled.') {
    super(message);
    this.name = 'PdfPasswordCancelled';
  }
}
