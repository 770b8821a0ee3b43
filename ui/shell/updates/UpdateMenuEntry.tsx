import { LineIcon } from '../../account/accountIcons';
import { translate, useLanguage } from '../../l10n';
import { useUpdateDialogOpener, useUpdaterState } from './updateContext';

export function UpdateMenuEntry({ onOpen }: { onOpen: () => void }) {
  const openDialog = useUpdateDialogOpener();
  const { status } = useUpdaterState();
  useLanguage();
  if (!openDialog) return null;
  const found = status === 'available' || status === 'ready';
  return (
    <button
      type="button"
      onClick={() => {
        onOpen();
        openDialog();
      }}
    >
      <LineIcon
        paths={['M20 7v5h-5M4 17v-5h5', 'M6 7a7 7 0 0 1 12-1l2 3M4 15l2 3a7 7 0 0 0 12-1']}
        size={21}
      />
      {translate(found ? 'updates.available' : 'updates.check')}
    </button>
  );
}
