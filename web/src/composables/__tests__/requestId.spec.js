import { describe, expect, it } from 'vitest';
import { newRequestId } from '../requestId.js';

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('newRequestId', () => {
  it('uses randomUUID where the context has it', () => {
    expect(newRequestId({ randomUUID: () => 'from-random-uuid' })).toBe('from-random-uuid');
  });

  it('builds a version-4 UUID from random bytes elsewhere', () => {
    const fill = (value) => ({ getRandomValues: (bytes) => bytes.fill(value) });
    expect(newRequestId(fill(0xff))).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
    expect(newRequestId(fill(0x00))).toBe('00000000-0000-4000-8000-000000000000');
    expect(newRequestId({ getRandomValues: (bytes) => crypto.getRandomValues(bytes) })).toMatch(
      UUID_V4,
    );
  });
});
