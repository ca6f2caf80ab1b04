#!/usr/bin/env python3
"""Writes the golden persistence files from first principles (independent of the C++ writer):
header = magic 0xDB888888, CRC-32/JAMCRC of the payload (zlib's CRC complemented), [version]."""
import struct
import zlib

MAGIC = 0xDB888888


def crc(payload):
    return zlib.crc32(payload) ^ 0xFFFFFFFF


def instance_file(payload, version):
    return struct.pack('<III', MAGIC, crc(payload), version) + payload


def key_file(payload):
    return struct.pack('<II', MAGIC, crc(payload)) + payload


def s(text):
    b = text.encode()
    return struct.pack('<I', len(b)) + b


def u16(v):
    return struct.pack('<H', v)


def u64(v):
    return struct.pack('<Q', v)


def b32(v):
    return struct.pack('<I', 1 if v else 0)


def job(instance_id, state, start, elapsed, last_change, percent, code, desc, status, job_type):
    return (s(instance_id) + s('ConcreteJob for ' + instance_id.split('_')[1]) + u16(state) + u64(300000000) +
            u64(start) + u64(elapsed) + u16(percent) + b32(False) + u64(last_change) + u16(code) + s(desc) +
            s(status) + u16(job_type))


FILES = {
    'instance_empty.bin': instance_file(b'', 2),
    'instance_digits.bin': instance_file(b'123456789', 3),
    # Every field kind of the payload encoding, in this order: bool, float 1.5, u16, u32, u64,
    # string "QARN", vector<u16> {1, 0xBEEF}.
    'instance_fields.bin': instance_file(b32(True) + struct.pack('<f', 1.5) + u16(0x1234) +
                                         struct.pack('<I', 0xDEADBEEF) + u64(0x0102030405060708) + s('QARN') +
                                         struct.pack('<I', 2) + u16(1) + u16(0xBEEF), 7),
    'keyfile_two.bin': key_file(s('CIM_ConcreteJob/a') + s('CIM_ConcreteJob/b')),
    # A job that finished (Completed) at 1,000,010 s, started at 1,000,000 s.
    'job_completed.bin': instance_file(job('QARN:ConcreteJob_APIService_000F4240-00000000', 7, 1000000000000,
                                           10000000, 1000010000000, 100, 0, 'No error.', '<done/>', 8), 103),
    # A diagnostic job that was Running when the provider went away.
    'job_running.bin': instance_file(job('QARN:ConcreteJob_Diag_000F4240-00000000', 4, 1000000000000, 0,
                                         1000000000000, 40, 0, 'No error.', '', 1), 103),
}

if __name__ == '__main__':
    for name, data in FILES.items():
        with open(name, 'wb') as f:
            f.write(data)
