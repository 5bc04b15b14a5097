// The desktop keyboard's virtual-key codes, as Kavelo's window maps the same keys.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { virtualKeyOf, textOf } from '../../src/hub/web/keys.js';

test('keys map to the Windows virtual-key codes of their place on a US keyboard', () => {
  const cases = [
    ['KeyA', 'a', 0x41], ['KeyZ', 'Z', 0x5a], ['Digit0', '0', 0x30], ['Digit9', '(', 0x39],
    ['F1', 'F1', 0x70], ['F12', 'F12', 0x7b], ['ArrowLeft', 'ArrowLeft', 0x25],
    ['ArrowDown', 'ArrowDown', 0x28], ['Enter', 'Enter', 0x0d], ['NumpadEnter', 'Enter', 0x0d],
    ['Escape', 'Escape', 0x1b], ['Backspace', 'Backspace', 0x08], ['Tab', 'Tab', 0x09],
    ['Space', ' ', 0x20], ['PageUp', 'PageUp', 0x21], ['PageDown', 'PageDown', 0x22],
    ['Home', 'Home', 0x24], ['End', 'End', 0x23], ['Insert', 'Insert', 0x2d],
    ['Delete', 'Delete', 0x2e], ['Numpad0', '0', 0x60], ['Numpad9', '9', 0x69],
    ['NumpadMultiply', '*', 0x6a], ['NumpadAdd', '+', 0x6b], ['NumpadSubtract', '-', 0x6d],
    ['NumpadDecimal', '.', 0x6e], ['NumpadDivide', '/', 0x6f], ['Semicolon', ';', 0xba],
    ['Equal', '=', 0xbb], ['Comma', ',', 0xbc], ['Minus', '-', 0xbd], ['Period', '.', 0xbe],
    ['Slash', '/', 0xbf], ['Backquote', '`', 0xc0], ['BracketLeft', '[', 0xdb],
    ['Backslash', '\\', 0xdc], ['BracketRight', ']', 0xdd], ['Quote', "'", 0xde],
    ['IntlBackslash', '<', 0xe2],
    // A German keyboard's Z key lies where a US keyboard's Y is: the place counts.
    ['KeyY', 'z', 0x59],
    // No code at all (some on-screen keyboards): letters and digits by the key.
    ['', 'q', 0x51], ['', '7', 0x37], ['', '€', 0], ['Unidentified', 'Process', 0],
  ];
  for (const [code, key, vk] of cases) assert.equal(virtualKeyOf({ code, key }), vk, `${code} ${key}`);
});

test('the text a key gives is what Qt gives: control characters for editing keys', () => {
  const cases = [
    ['KeyA', 'A', 'A'], ['Backspace', 'Backspace', '\b'], ['Enter', 'Enter', '\r'],
    ['Tab', 'Tab', '\t'], ['Escape', 'Escape', '\x1b'], ['ArrowUp', 'ArrowUp', ''],
    ['Digit4', '€', '€'], ['ShiftLeft', 'Shift', ''],
  ];
  for (const [code, key, text] of cases) assert.equal(textOf({ code, key }), text, `${code} ${key}`);
});
