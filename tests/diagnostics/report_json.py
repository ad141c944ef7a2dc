#!/usr/bin/env python3
"""Reads a post-mortem report with Python's own JSON parser and prints what
the tests compare, one line per request.

  report_json.py FILE keys          the top-level keys in file order, joined by ","
  report_json.py FILE PATH...       json.dumps of each value; PATH is dotted,
                                    list indexes are numbers ("threads.0.tid"),
                                    and a last part "#" is a list's length
Exit status 1 (with the reason) when the file is not strict UTF-8 JSON or
has a repeated key."""
import json
import sys


def unique_pairs(pairs):
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise ValueError('repeated key %r' % key)
        seen[key] = value
    return seen


def main():
    path = sys.argv[1]
    try:
        raw = open(path, 'rb').read()
        order = [k for k, _ in json.loads(raw.decode('utf-8'), object_pairs_hook=lambda p: p)]
        report = json.loads(raw.decode('utf-8'), object_pairs_hook=unique_pairs)
    except (OSError, ValueError) as e:
        print('unreadable report: %s' % e)
        return 1
    for request in sys.argv[2:]:
        if request == 'keys':
            print(','.join(order))
            continue
        value = report
        for part in request.split('.'):
            if part == '#':
                value = len(value)
            else:
                value = value[int(part)] if isinstance(value, list) else value[part]
        print(json.dumps(value, ensure_ascii=False))
    return 0


if __name__ == '__main__':
    sys.exit(main())
