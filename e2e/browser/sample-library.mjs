// The small library the screen tests show: four books written through the
// store's own writers (bundled as window.tervalonStore), one with a painted cover.

export function sampleBooks() {
  const book = (n, title, extra = {}) => ({
    id: `00000000-0000-4000-8000-00000000000${n}`,
    title,
    filename: `${title}.pdf`,
    format: 'pdf',
    cover: '',
    sha256: String(n).repeat(64).slice(0, 64),
    size: 1_572_864 * n,
    createdAt: 1_700_000_000_000 + n,
    updatedAt: 1_700_000_000_000 + n,
    ...extra,
  });
  return [
    book(1, 'The Garden Notebook', { position: '12' }),
    book(2, 'Rivers and Their Towns', { position: '40', progress: 0.333 }),
    book(3, 'A Short History of Paper Maps That Outgrew Their Title', { format: 'epub', filename: 'maps.epub', position: 'epubcfi(/6/4)' }),
    book(4, 'Field Guide to Ferns', { cover: 'cover' }),
  ];
}

/** Runs in the page: writes the books with a tiny PDF body each and a JPEG cover where asked. */
export async function writeSampleLibrary(books) {
  const canvas = document.createElement('canvas');
  canvas.width = 120;
  canvas.height = 160;
  const paint = canvas.getContext('2d');
  const gradient = paint.createLinearGradient(0, 0, 120, 160);
  gradient.addColorStop(0, '#d9c48a');
  gradient.addColorStop(1, '#8a5a2b');
  paint.fillStyle = gradient;
  paint.fillRect(0, 0, 120, 160);
  paint.fillStyle = '#fff8e8';
  paint.font = 'bold 18px serif';
  paint.fillText('FERNS', 28, 84);
  const cover = canvas.toDataURL('image/jpeg', 0.8);
  for (const book of books) {
    const bytes = new Uint8Array([37, 80, 68, 70]).buffer;
    await window.tervalonStore.commitNewBook({ ...book, cover: book.cover ? cover : '', bytes }, []);
  }
}
