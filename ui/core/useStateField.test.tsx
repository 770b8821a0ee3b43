import { describe, expect, it } from 'vitest';
import { act, render } from '@testing-library/react';
import { createStateStore } from './stateStore';
import { useStateFields } from './useStateField';

describe('useStateFields', () => {
  it('draws the component again only when a field it names changes, and hands the same object until then', () => {
    const store = createStateStore({ title: 'Ferns', count: 1, notice: '' });
    const keys = ['title', 'count'] as const;
    const seen: object[] = [];
    function Shown() {
      const fields = useStateFields(store, keys);
      seen.push(fields);
      return <p>{`${fields.title} ${fields.count}`}</p>;
    }
    const { container } = render(<Shown />);
    act(() => store.update({ notice: 'Saved.' }));
    expect(seen).toHaveLength(1);
    act(() => store.update({ count: 2 }));
    act(() => store.update({ notice: '' }));
    expect(seen).toHaveLength(2);
    expect(container.textContent).toBe('Ferns 2');
    expect(seen[1]).toEqual({ title: 'Ferns', count: 2 });
  });
});
