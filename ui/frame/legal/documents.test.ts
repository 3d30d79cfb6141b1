import { describe, expect, it } from 'vitest';
import { LEGAL_DOCUMENTS, type LegalBlock } from './documents';

// Kind sequence of a document, with the heading texts spelled out and the
// paragraphs reduced to their clause numbers, so one table shows the shape.
function shape(blocks: LegalBlock[]): string[] {
  return blocks.map((b) => {
    if (b.kind === 'h2' || b.kind === 'h3') return `${b.kind} ${b.text}`;
    if (b.kind === 'open') return `open ${b.doc} ${b.text}`;
    if (b.kind === 'p') return `p ${/^(\d+\.\d+) /.exec(b.text)?.[1] ?? ''}`.trim();
    return b.kind;
  });
}

const article = (title: string, ...rest: string[]) => [`h2 ${title}`, ...rest];
const clauses = (n: number, count: number, from = 1) =>
  Array.from({ length: count }, (_, i) => `p ${n}.${from + i}`);

describe('legal documents', () => {
  it('the user agreement has its 58 blocks in order', () => {
    const expected = [
      'meta',
      'meta',
      'notice',
      ...article('第一条　定义', ...clauses(1, 5)),
      ...article('第二条　协议的接受', ...clauses(2, 4)),
      ...article('第三条　服务内容', 'p 3.1', 'li', 'li', 'li', 'li', 'li', 'li', 'p 3.2', 'p 3.3'),
      ...article('第四条　账号、密码与设备', ...clauses(4, 4)),
      ...article('第五条　使用规范', ...clauses(5, 4)),
      ...article('第六条　工作资料', ...clauses(6, 2)),
      ...article('第七条　个人信息', 'p 7.1', 'open privacy 查看隐私政策', 'p 7.2'),
      ...article('第八条　知识产权', ...clauses(8, 2)),
      ...article('第九条　服务中断与责任', ...clauses(9, 3)),
      ...article('第十条　协议变更', ...clauses(10, 2)),
      ...article('第十一条　法律适用与争议解决', ...clauses(11, 2)),
      ...article('第十二条　联系', ...clauses(12, 2), 'open privacy 查看隐私政策'),
    ];
    expect(expected).toHaveLength(58);
    expect(shape(LEGAL_DOCUMENTS.terms.blocks)).toEqual(expected);
    expect(LEGAL_DOCUMENTS.terms.blocks[0]?.text).toBe(
      '文档编号 KR-UA-2026-01　版本 1.0　生效日期 2026年10月19日',
    );
    expect(LEGAL_DOCUMENTS.terms.blocks[1]?.text).toMatch(/^公示文本：https:\/\/\S+。客户端内置文本与公示文本一致。$/);
  });

  it('the privacy policy has its 51 blocks in order', () => {
    const expected = [
      'meta',
      'meta',
      'notice',
      'h2 一、我们处理哪些信息',
      'h3 （一）账号信息',
      'p',
      'h3 （二）设备信息',
      'p',
      'h3 （三）工作业务信息',
      'p',
      'h3 （四）您主动上传的图片',
      'p',
      'h3 （五）日历与通知',
      'p',
      'p',
      ...article('二、处理目的和依据', 'p', 'p', 'p', 'p'),
      ...article('三、系统权限', 'li', 'li', 'li', 'li', 'li', 'li', 'p', 'p'),
      ...article('四、委托处理、共享、转让和公开披露', 'p', 'p', 'p', 'p', 'p'),
      ...article('五、存储期限和安全措施', 'p', 'p', 'p'),
      ...article('六、您的权利', 'p', 'p', 'p', 'p'),
      ...article('七、未成年人', 'p'),
      ...article('八、本政策如何更新', 'p'),
      ...article('九、联系', 'p', 'open terms 查看用户协议'),
    ];
    expect(expected).toHaveLength(51);
    expect(shape(LEGAL_DOCUMENTS.privacy.blocks)).toEqual(expected);
    expect(LEGAL_DOCUMENTS.privacy.blocks[0]?.text).toBe(
      '文档编号 KR-PP-2026-01　版本 1.0　生效日期 2026年10月19日',
    );
  });
});
