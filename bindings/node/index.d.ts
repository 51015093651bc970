// Types of the vorn-utils package (index.js, index.mjs).

/// <reference types="node" />

/** A text given to the library: bytes, or a string encoded as UTF-8. */
export type Bytes = Buffer | ArrayBufferView | ArrayBuffer | string;

/** A token [name, value], or raw content. */
export type Item = [Bytes, Bytes] | Bytes;

export interface Command<T = Buffer> {
  name: T;
  /** [name, value] pairs, the separating space removed from the names. */
  tokens: Array<[T, T]>;
}

export const VERSION: string;

export const OK: 0;
export const ERR_MISSING: -1;
export const ERR_SHAPE: -2;
export const ERR_STEP: -3;

export const PEEK_NEXT: 0;
export const TAKE_NEXT: 1;
export const STEP_BACK: 2;

/** The most bytes encode() takes (the header's VORN_BASE64_ENCODE_MAX). */
export const BASE64_ENCODE_MAX: 1569314966;
/** The longest text decode() takes (the header's VORN_BASE64_DECODE_MAX). */
export const BASE64_DECODE_MAX: 2147483646;

/** The characters of the Base64 text of count bytes (the header's
 *  VORN_BASE64_ENCODED_LENGTH): the length encode() and encodeBuffer() give. */
export function encodedLength(count: number): number;

/** [name, meaning] of each result code, in the header's words. */
export const RESULTS: Readonly<Record<number, readonly [string, string]>>;

/** The thirteen exports: [result, parameters], each "int32", "pointer",
 *  "void", "out pointer", "out int32" or "inout int32". */
export const DECLARATIONS: Readonly<Record<string, [string, string[]]>>;

/** A call into the library failed. */
export class VornError extends Error {
  /** The negative result code, or null when the library handed out NULL. */
  readonly code: number | null;
  /** The export that failed, e.g. "VORN_GetCommand". */
  readonly function: string;
}

export class Library {
  /** file: the library, or a folder holding it (default: findLibrary(),
   *  else the system's search). */
  constructor(file?: string | null);

  /** The thirteen functions as koffi declares them: calling them directly
   *  brings back the traps this package avoids. */
  readonly native: Readonly<Record<string, (...args: any[]) => any>>;

  /** Loads a command text (a copy the package keeps); its command name. */
  getCommand(text: Bytes): Buffer;
  /** Loads a bare list of expressions. */
  setContent(data: Bytes): void;
  /** The next expression (or, with STEP_BACK, the previous one), or null. */
  getExpression(step?: number): Buffer | null;
  /** [name, value] of one expression; the name keeps any leading space. */
  getToken(expression: Bytes): [Buffer, Buffer];
  /** Every remaining expression as [name, value], walked before it returns. */
  tokens(): Array<[Buffer, Buffer]>;

  parse(text: Bytes): Command<Buffer>;
  parse(text: Bytes, encoding: BufferEncoding): Command<string>;
  build(name: Bytes, items?: Item[]): Buffer;
  syntaxFreeMem(): void;

  /** Base64 text, CR LF after every 76 characters. A RangeError (code
   *  ERR_OUT_OF_RANGE) for more than BASE64_ENCODE_MAX bytes, and for a text
   *  longer than a string can hold (buffer.constants.MAX_STRING_LENGTH; from
   *  about 392 MB of data on 64-bit Node): use encodeBuffer() for those. */
  encode(data: Bytes): string;
  /** The same text as a Buffer, for up to BASE64_ENCODE_MAX bytes. */
  encodeBuffer(data: Bytes): Buffer;
  decode(text: Bytes): Buffer;
  base64FreeMem(): void;

  /** @deprecated Every call holds its family's lock for the whole process
   *  (all worker threads included) without it. Checks lock and does nothing
   *  else. */
  useLock(lock: SharedArrayBuffer | null): void;
}

export function load(file?: string | null): Library;

export interface FindOptions {
  env?: Record<string, string | undefined>;
  moduleDir?: string;
  platform?: string;
  arch?: string;
}

/** The file that load() opens, or null when it is left to the system:
 *  VORN_UTILS_LIBRARY, else one beside the package's index.js, else the one
 *  the package carries in prebuilds/<platform>-<arch>/, else (Windows) the
 *  Windows package's bin\x86\ or bin\x64\. */
export function findLibrary(options?: FindOptions): string | null;

/** @deprecated Worker threads need no lock of their own: a buffer that
 *  useLock() takes, for programs written when the lock was opt-in. */
export function createLock(): SharedArrayBuffer;
/** @deprecated See Library.useLock. */
export function useLock(lock: SharedArrayBuffer | null): void;

export function parse(text: Bytes): Command<Buffer>;
export function parse(text: Bytes, encoding: BufferEncoding): Command<string>;
export function build(name: Bytes, items?: Item[]): Buffer;
export function encode(data: Bytes): string;
export function encodeBuffer(data: Bytes): Buffer;
export function decode(text: Bytes): Buffer;
