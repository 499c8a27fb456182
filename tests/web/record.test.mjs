// The page's reading of records and command strings, without a browser.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { describe as describeRecord, parseCommand, entryKeys, sameCapture, entryProblem } from '../../web/record.js';

const node = (name, type, children = '') => ({ name, cls: `${type}Class`, controlTypeName: type, depth: 1, children });
const parentEntry = (title, type) => ({ ctrlid: '', cls: `${type}Class`, handle: '0', title, rec: '(0, 0, 1, 1)', act: true, ctrltype: type });
const app = { win: 'Window "Orders"', title: 'Orders', app: 'orders.exe', path: 'C:\\Apps\\orders.exe', class: 'OrdersForm', handle_: 7 };
const record = (over) => ({
  control: { ctrlid: 'ok', cls: 'Button', handle: '7', name: 'OK', rec: '(1, 2, 3, 4)', capture: 'iVBOR' },
  app,
  parent: [parentEntry('Body', 'Pane'), parentEntry('OK', 'Button')],
  status: 'ready', position: { x: 1, y: 2 }, module: null, id: 'a',
  element: node('Desktop', 'Pane', node('Orders', 'Window', node('Body', 'Pane', node('OK', 'Button')))),
  text: '',
  ...over,
});

describe('describe', () => {
  const cases = [
    ['a nested element takes its type from the last parent entry', record({}),
      { name: 'OK', type: 'Button', className: 'Button', thumbnail: 'data:image/png;base64,iVBOR', ancestors: [{ type: 'Pane', name: 'Body' }] }],
    ['a top-level element takes its type from the innermost selector node',
      record({ parent: [], control: { ctrlid: '', cls: 'OrdersForm', handle: '7', name: 'Orders', rec: '', capture: 'x' }, element: node('Desktop', 'Pane', node('Orders', 'Window')) }),
      { name: 'Orders', type: 'Window', className: 'OrdersForm', ancestors: [] }],
    ['an empty control (no thumbnail) falls back to the parent entry',
      record({ control: {} }),
      { name: 'OK', type: 'Button', className: 'ButtonClass', thumbnail: '', automationId: '' }],
    ['an entry recorded before any capture has only position and module',
      { position: { x: 3, y: 4 }, module: { module: 'Click', module_name: 'WindowsControl' } },
      { name: '', type: '', action: 'Click', complete: false, hasApp: false, text: undefined }],
  ];
  for (const [name, input, expected] of cases) {
    test(name, () => {
      const d = describeRecord(input);
      for (const [k, v] of Object.entries(expected)) assert.deepEqual(d[k], v, k);
    });
  }
});

// Quote escaping as bot generation does it: a backslash before every double quote.
const quoted = (s) => s.replace(/"/g, '\\"');
const jsonText = (v) => JSON.stringify(v).replace(/[\u007f-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
const head = (module) => `{"module_name":"WindowsControl","module":"${module}"`;

describe('parseCommand', () => {
  const tricky = node('Desktop', 'Pane', node('a"b\\c', 'Button'));
  const cases = [
    ['a Click whose selector holds a quote, a backslash and no ASCII',
      `${head('Click')},"ClickType":"CLICK_SINGLE","MouseButton":"BTN_LEFT","Selector":"${quoted(jsonText(node('Envío', 'Pane', tricky)))}"}`,
      { module: 'Click', inner: 'a"b\\c' }],
    ['a SetValue text with quotes and a trailing backslash',
      `${head('SetValue')},"Selector":"${quoted(jsonText(tricky))}","Text":"${quoted('say "hi" \\')}"}`,
      { module: 'SetValue', text: 'say "hi" \\', inner: 'a"b\\c' }],
    ['an empty SelectItem item', `${head('SelectItem')},"Selector":"${quoted(jsonText(tricky))}","Item":""}`,
      { module: 'SelectItem', item: '' }],
    ['a GetValue result', `${head('GetValue')},"Selector":"${quoted(jsonText(tricky))}","result":"text2"}`,
      { module: 'GetValue', result: 'text2' }],
    ['a window scope whose path holds backslashes',
      `${head('WindowScope')},"Selector":"${quoted(jsonText(app))}","result":"app_connected"}`,
      { module: 'WindowScope', path: 'C:\\Apps\\orders.exe', title: 'Orders' }],
  ];
  for (const [name, command, expected] of cases) {
    test(name, () => {
      const c = parseCommand(command);
      assert.equal(c.module, expected.module);
      for (const k of ['text', 'item', 'result']) if (k in expected) assert.equal(c[k], expected[k], k);
      if (expected.inner) {
        let n = c.selector;
        while (n.children) n = n.children;
        assert.equal(n.name, expected.inner);
      }
      if (expected.path) assert.deepEqual([c.selector.path, c.selector.title], [expected.path, expected.title]);
    });
  }
});

test('entries of one capture share an id but keep keys and go together', () => {
  const list = [{ id: 'a' }, { id: 'b' }, { id: 'a' }, { position: {} }];
  assert.deepEqual(entryKeys(list), ['a#0', 'b#0', 'a#1', '#0']);
  assert.deepEqual(sameCapture(list, 2), [0, 2]);
  assert.deepEqual(sameCapture(list, 3), [3]);
});

test('entryProblem names what bot generation refuses', () => {
  const tag = (module) => ({ module, module_name: 'WindowsControl' });
  const cases = [
    [record({ module: tag('SetValue'), text: null }), 'has no text'],
    [record({ module: tag('SelectItem'), text: null }), 'has no text'],
    [record({ module: tag('Click'), text: null }), ''],
    [record({ module: tag('SetValue'), text: '' }), ''],
    [record({ module: tag('Click'), app: {} }), 'has no window: it could not be read'],
    [{ position: {}, module: tag('Click') }, 'was recorded before anything was captured'],
  ];
  for (const [input, expected] of cases) assert.equal(entryProblem(describeRecord(input)), expected);
});
