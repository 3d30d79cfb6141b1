import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { KnowledgeView } from './KnowledgeView';

// Runs under both machine zones; the view reads no clock and calls no host.

// jsdom lays nothing out: record which element was asked to come to the top.
let scrolledTo: Element[] = [];
const original = Element.prototype.scrollIntoView;
beforeEach(() => {
  scrolledTo = [];
  Element.prototype.scrollIntoView = function (this: Element) {
    scrolledTo.push(this);
  };
});
afterEach(() => {
  Element.prototype.scrollIntoView = original;
});

const field = () => screen.getByPlaceholderText('搜车长、押车、雨布、到付') as HTMLInputElement;
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const press = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));
const pageTitle = () => screen.getByRole('heading', { level: 1 }).textContent;

describe('knowledge base', () => {
  it('searches as the field changes, opens a result at its section and comes back to the same query', () => {
    const onBack = vi.fn();
    render(<KnowledgeView onBack={onBack} />);
    expect(pageTitle()).toBe('员工知识库');
    expect(screen.getByRole('button', { name: /^1\. 我们是哪一方/ })).toBeTruthy();

    type('  没有这个词 ');
    expect(screen.getByText('没有找到「没有这个词」')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /我们是哪一方/ })).toBeNull();

    type('押车');
    press(/^运价怎么看 押车和杂费/);
    expect(pageTitle()).toBe('运价怎么看');
    const section = document.getElementById('sec-wait-fee');
    expect(section && within(section).getByRole('heading', { level: 2 }).textContent).toBe('押车和杂费');
    expect(scrolledTo.at(-1)).toBe(section);

    press('返回');
    expect(pageTitle()).toBe('员工知识库');
    expect(field().value).toBe('押车');
    expect(screen.getByRole('button', { name: /^运价怎么看 押车和杂费/ })).toBeTruthy();
    expect(onBack).not.toHaveBeenCalled();

    type('');
    const modules = screen.getAllByRole('button', { name: /^\d\. / });
    expect(modules.map((b) => b.querySelector('strong')?.textContent)).toEqual([
      '1. 我们是哪一方',
      '2. 车型速查',
      '3. 这票货配哪辆车',
      '4. 运价怎么看',
      '5. 电话里怎么说',
      '6. 成交后交清楚',
      '7. 协议怎么发',
    ]);
    press('返回');
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('opens a module at its top and draws each kind of block', () => {
    render(<KnowledgeView onBack={vi.fn()} />);
    press(/^4\. 运价怎么看/);
    expect(scrolledTo.at(-1)?.querySelector('h1')?.textContent).toBe('运价怎么看');

    const prices = document.getElementById('sec-two-prices')!;
    const headerCells = [...prices.querySelectorAll('.kb-table thead th')].map((th) => th.textContent);
    expect(headerCells).toEqual(['档', '车长范围', '成本底', '对外参考', '冷藏对外参考']);
    expect(prices.querySelectorAll('.kb-table tbody tr')).toHaveLength(8);
    expect(document.querySelector('#sec-wait-fee .note')?.textContent).toContain('押车费');
    expect(document.querySelector('#sec-pay .kb-warn')?.textContent).toContain('到付');

    press('返回');
    press(/^7\. 协议怎么发/);
    const script = document.querySelector('#sec-why .kb-script')!;
    expect(script.firstElementChild?.tagName).toBe('STRONG');
    expect(script.querySelectorAll('p').length).toBeGreaterThan(0);
    const copy = document.querySelector('#sec-text .kb-copy')!;
    expect(copy.textContent?.split('\n').slice(0, 3)).toEqual(['运输信息确认', '装货地址：______', '卸货地址：______']);
  });
});
