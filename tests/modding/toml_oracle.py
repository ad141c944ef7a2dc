#!/usr/bin/env python3
"""Reads manifests with tomllib. For each file named on the command line it
prints a line "file", its position and "ok" or "error" (tomllib refused
it), then every value as one line: table, index, key, type and the value
(text as hex of its bytes).

The address=value texts of variants are written in decimal the way the
package reader reads them (0x hexadecimal, a leading 0 octal), so that the
two readers can be compared field by field."""
import sys
import tomllib


def unsigned(text):
    text = text.strip()
    if len(text) > 1 and text[0] == '0' and text[1] in 'xX':
        return int(text[2:], 16)
    if len(text) > 1 and text[0] == '0':
        return int(text[1:], 8)
    return int(text, 10)


def pair(text):
    address, value = text.split('=', 1)
    return '%d=%d' % (unsigned(address), unsigned(value))


def normalised(key, value):
    if key == 'selector_wram':
        return pair(value)
    if key == 'boot_pokes':
        return ','.join(pair(p.strip()) for p in value.split(',') if p.strip())
    if key == 'boot_entry':
        return str(unsigned(value) if isinstance(value, str) else value)
    return value


def emit(table, index, key, value):
    value = normalised(key, value)
    if isinstance(value, bool):
        kind, text = 'bool', 'true' if value else 'false'
    elif isinstance(value, int):
        kind, text = 'int', str(value)
    elif isinstance(value, str):
        kind, text = 'str', value.encode('utf-8').hex()
    else:
        kind, text = 'other', repr(value).encode('utf-8').hex()
    print('%s\t%s\t%s\t%s\t%s' % (table, index, key, kind, text))


def main():
    for position, path in enumerate(sys.argv[1:]):
        try:
            with open(path, 'rb') as f:
                doc = tomllib.load(f)
        except tomllib.TOMLDecodeError:
            print('file\t%d\terror' % position)
            continue
        print('file\t%d\tok' % position)
        dump(doc)


def dump(doc):
    for key, value in doc.items():
        if isinstance(value, list):
            for i, row in enumerate(value):
                for k, v in row.items():
                    if key == 'option' and k == 'choice':
                        for j, choice in enumerate(v):
                            for ck, cv in choice.items():
                                emit('option.choice', '%d.%d' % (i, j), ck, cv)
                    else:
                        emit(key, str(i), k, v)
        else:
            emit('top', '0', key, value)


main()
