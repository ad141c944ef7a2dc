#!/usr/bin/env python3
"""Reads coverage files with Python's own JSON parser and prints what the
tests compare, one fact per line.

  coverage_json.py checkpoint FILE   the whole file must be one strict UTF-8
                                     JSON object ending in checkpoint_complete
  coverage_json.py journal FILE      every line one JSON object
  coverage_json.py poll FILE STOP READY
                                     reads FILE until STOP exists; every read
                                     that finds FILE must find a whole
                                     checkpoint; READY is made after the
                                     first read
Exit status 1 (with the reason) when a file does not parse."""
import json
import os
import sys

TAIL = b'"checkpoint_complete":true}\n'


def load_checkpoint(raw):
    if not raw.endswith(TAIL):
        raise ValueError('does not end with checkpoint_complete')
    record = json.loads(raw.decode('utf-8'))
    if record.get('checkpoint_complete') is not True:
        raise ValueError('checkpoint_complete is not true')
    if not record['schema'] == 'tessera tier2 coverage v2':
        raise ValueError('schema %r' % record['schema'])
    return record


def checkpoint(path):
    with open(path, 'rb') as f:
        record = load_checkpoint(f.read())
    identity = record['identity']
    print('sequence %d' % record['sequence'])
    print('title %s' % record['rom_title'])
    print('capture_id %s' % record['capture_id'])
    for key in ('rom_sha256', 'module_id', 'program_digest', 'build_digest', 'generation_digest', 'mapper'):
        print('identity.%s %s' % (key, identity[key]))
    for key in ('total_tier_hits', 'distinct_sites', 'overflowed_tuples', 'journal_write_failures',
                'ram_routines_overflow', 'dropped_cost_samples'):
        print('%s %d' % (key, record[key]))
    for row in record['discoveries']:
        print('site %s %s %s %d %s %s %d %d %d %d' % (
            row['site_pc24'], row['target_pc24'], row['entry_mx'], row['emulation'], row['site_kind'],
            row['fallback_reason'], row['observed_hits'], row['sequence'], row['first_frame'], row['last_frame']))
    for row in record['ram_routines']:
        print('routine %s %s %s %d %d %s %s %d %s %s %s' % (
            row['entry_pc24'], row['hash'], row['entry_mx'], row['emulation'], row['hits'],
            'true' if row['nondeterministic'] else 'false', row['first_caller'], row['likely_len'],
            'true' if row['terminated'] else 'false', row['first_frame'], row['bytes']))
    for row in record['costs']:
        print('cost %s %s %s %d %d %d %d' % (
            row['processor'], row['target_pc24'], row['entry_mx'], row['emulation'], row['site_pc24'],
            row['interpreted_instructions'], row['guest_cycles']))


def journal(path):
    with open(path, 'rb') as f:
        lines = f.read().decode('utf-8').split('\n')
    if lines[-1] != '':
        raise ValueError('the last line is not ended')
    for text in lines[:-1]:
        record = json.loads(text)
        if record['schema'] != 'tessera tier2 discovery v2':
            raise ValueError('schema %r' % record['schema'])
        row = record['row']
        print('line %d %d %s %s %s %s' % (record['sequence'], row['sequence'], row['site_pc24'],
                                          row['target_pc24'], row['site_kind'], record['capture_id']))


def poll(path, stop, ready):
    reads = 0
    while not os.path.exists(stop):
        try:
            with open(path, 'rb') as f:
                raw = f.read()
        except FileNotFoundError:
            continue
        load_checkpoint(raw)
        reads += 1
        if reads == 1:
            open(ready, 'w').close()
    print('reads %d' % reads)


def main():
    mode, path = sys.argv[1], sys.argv[2]
    try:
        if mode == 'checkpoint':
            checkpoint(path)
        elif mode == 'journal':
            journal(path)
        elif mode == 'poll':
            poll(path, sys.argv[3], sys.argv[4])
        else:
            raise ValueError('unknown mode ' + mode)
    except (ValueError, KeyError, TypeError, UnicodeDecodeError) as e:
        print('invalid %s: %s' % (path, e))
        sys.exit(1)


main()
