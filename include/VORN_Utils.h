/*
 * VORN_Utils: reading and building command texts, and Base64, for hosts
 * that load this library into their own process.
 *
 * A command text is a name, "(", a list of expressions name="value" and ")":
 *
 *     SET(a="1" b="22" )
 *
 * Three families of functions, each with one process-wide state:
 *
 *   parser   VORN_GetCommand, VORN_GetContent, VORN_SetContent,
 *            VORN_GetExpression, VORN_GetToken
 *            Hands out pointers into the host's own text. Nothing is copied;
 *            the host keeps its text alive and unchanged while it uses the
 *            parser's results or the parser itself.
 *   builder  VORN_AddCommand, VORN_AddToken, VORN_AddContent,
 *            VORN_GetSyntaxStr, VORN_SyntaxFreeMem
 *            Builds a text in a buffer that the library owns.
 *   Base64   VORN_Base64Encode, VORN_Base64Decode, VORN_Base64FreeMem
 *            76-character lines ending in CR LF; lenient decoding. The result
 *            lives in a buffer that the library owns.
 *
 * Notes
 *
 *  1. Ownership. Nobody frees what the library hands out: not the host, and
 *     not the host's runtime. A builder or Base64 result stays valid until
 *     the next call of its own family, or until the library is unloaded;
 *     each function below says so in its "Valid until" line. Copy what you
 *     need beyond that.
 *  2. Own results. A builder or Base64 result, or any part of it, may be
 *     passed straight back to its own family (encode the text just encoded,
 *     decode it, add the text just built as a token's value or as the next
 *     command's name). The call gives exactly what it gives for a copy of
 *     the same bytes. Bytes past a result's end read as the zeros that
 *     follow it.
 *  3. Memory kept. The builder and the codec each keep one block between
 *     calls and reuse it for the next result, so a host that makes large
 *     calls among many small ones pays for the large block once. A call
 *     (for the builder: a text) is small for the block when it needs less
 *     than a quarter of it and 64 KiB less; each small call counts the bytes
 *     it needed, but at least 4 KiB and at least 1/4096 of the block. A
 *     block goes back to the heap at VORN_SyntaxFreeMem or
 *     VORN_Base64FreeMem, at unload, or at the first call after the small
 *     calls since the last large one have counted 16 times its size: after
 *     at most 65,536 small calls in a row (for a block under 16 MiB, its
 *     size / 256), sooner when they move many bytes. A host whose small
 *     calls between two large ones move less than 16 times the block keeps
 *     it for good. The codec's block is 4 KiB larger than its result.
 *  4. Failures are result codes or a null pointer; what a failed call leaves
 *     behind is given at each function. No function throws, logs or shows
 *     anything. Texts are bytes: no character set is assumed.
 *  5. Threads. Each family's state is shared by the whole process and has no
 *     lock. Calls into one family must not overlap; different families may
 *     be used from different threads at the same time.
 *
 * This header is valid C and C++. On 32-bit Windows every function uses the
 * standard call convention (__stdcall) and is exported under its plain name.
 */
#ifndef VORN_UTILS_H_
#define VORN_UTILS_H_

#include <stdint.h>

#define VORN_UTILS_VERSION_MAJOR 1
#define VORN_UTILS_VERSION_MINOR 0
#define VORN_UTILS_VERSION_PATCH 0
#define VORN_UTILS_VERSION_STRING "1.0.0"

/* Every function is declared as  VORN_API <result> VORN_CALL <name>(...),
 * the pattern of the Windows headers:
 *   VORN_API   linkage: __declspec(dllimport) for Windows hosts (define
 *              VORN_UTILS_NO_DLLIMPORT to leave it out), default visibility
 *              with GCC and Clang elsewhere;
 *   VORN_CALL  the calling convention: __stdcall on Windows, nothing
 *              elsewhere. Use it in function pointer types too, for example
 *              with GetProcAddress or dlsym:
 *     typedef int32_t (VORN_CALL *GetCommandFn)(const char*, int32_t,
 *                                               const char**, int32_t*); */
#if defined(_WIN32)
#  define VORN_CALL __stdcall
#  if defined(VORN_UTILS_BUILDING) || defined(VORN_UTILS_NO_DLLIMPORT)
#    define VORN_API
#  else
#    define VORN_API __declspec(dllimport)
#  endif
#else
#  define VORN_CALL
#  if defined(__GNUC__)
#    define VORN_API __attribute__((visibility("default")))
#  else
#    define VORN_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. What each comment says up to its first ";" is the code's
 * meaning: the bindings and the vorn tool give these words with its name. */
enum {
  VORN_OK = 0,             /* success; also when an iteration has run out */
  VORN_ERR_MISSING = -1,   /* a required pointer is null, a length given to
                              a builder or Base64 function or to
                              VORN_SetContent is out of range, nothing is
                              loaded or started, or memory ran out */
  VORN_ERR_SHAPE = -2,     /* the text lacks a delimiter, repeats one, or has
                              one outside the given bounds; a negative length
                              given to VORN_GetCommand or VORN_GetToken bounds
                              nothing, so it gives this too */
  VORN_ERR_STEP = -3       /* the step of VORN_GetExpression is not 0, 1, 2 */
};

/* The name of a result code, as a string constant: "VORN_OK",
 * "VORN_ERR_MISSING", "VORN_ERR_SHAPE", "VORN_ERR_STEP", or "unknown" for
 * any other value. code is evaluated more than once. */
#define VORN_RESULT_NAME(code)                                        \
  ((code) == VORN_OK            ? "VORN_OK"                          \
   : (code) == VORN_ERR_MISSING ? "VORN_ERR_MISSING"                 \
   : (code) == VORN_ERR_SHAPE   ? "VORN_ERR_SHAPE"                   \
   : (code) == VORN_ERR_STEP    ? "VORN_ERR_STEP"                    \
                                : "unknown")

/* Steps of VORN_GetExpression. */
enum {
  VORN_PeekNext = 0,  /* deliver the expression at the cursor, stay there */
  VORN_TakeNext = 1,  /* deliver the expression at the cursor, move past it */
  VORN_StepBack = 2   /* deliver the expression before the cursor (the one
                         that ends at or contains it) and move back to its
                         start */
};

/* ------------------------------------------------------------------------
 * Parser. Texts must end with a NUL byte: no search ever reads past the
 * first NUL. Out-parameters are set to NULL / 0 on entry, before anything
 * else is looked at; a NULL out-parameter pointer makes the call return
 * VORN_ERR_MISSING. When more than one failure applies, the code is the
 * first of VORN_ERR_MISSING, VORN_ERR_STEP, VORN_ERR_SHAPE that applies
 * (nothing loaded and a bad step give VORN_ERR_MISSING; a bad step and a
 * text without its delimiters give VORN_ERR_STEP).
 * Memory: the parser copies nothing, but the first VORN_StepBack after a
 * load (away from the content's start) makes it remember where each
 * expression from the content's start up to the cursor starts, and each
 * further one a later step walks over (one pointer each, in a block that
 * grows by doubling from 64). That block is held until the next
 * VORN_GetCommand or VORN_SetContent, or unload. When the heap refuses it,
 * stepping back still works: the parser walks on from the last start it
 * knows, or from the content's start.
 * ---------------------------------------------------------------------- */

/* Loads a command text: text[0 .. n) is the command name, up to the first
 * "(" (nothing trimmed, may be empty), and the content runs from the byte
 * after it to the first ")" after it, wherever that lies before the NUL.
 * Returns VORN_OK with *name = text and *nameLength = n.
 * VORN_ERR_MISSING: text, name or nameLength is NULL.
 * VORN_ERR_SHAPE: no "(" with at least one byte after it within length (so
 *   also any length below 2, negative ones included); a second "(" at an
 *   offset up to and including length; no ")" after the "(". A failed call
 *   leaves the previous load as it was. */
VORN_API int32_t VORN_CALL VORN_GetCommand(const char* text, int32_t length,
                                 const char** name, int32_t* nameLength);

/* Hands out what remains of the loaded content: from the cursor up to and
 * including the end mark (the ")" after VORN_GetCommand; the byte at
 * data + length after VORN_SetContent), so *length counts that byte too.
 * Returns VORN_OK with *content and *length set.
 * VORN_ERR_MISSING: nothing loaded yet (then *content is NULL, *length 0),
 *   or an out-parameter is NULL. */
VORN_API int32_t VORN_CALL VORN_GetContent(const char** content, int32_t* length);

/* Loads a bare list of expressions (no command name, no parentheses):
 * data[0 .. length) followed by a NUL. Nothing is searched or checked.
 * Returns VORN_OK.
 * VORN_ERR_MISSING: data is NULL or length < 0; the previous load stays. */
VORN_API int32_t VORN_CALL VORN_SetContent(const char* data, int32_t length);

/* Steps through the expressions of the loaded content. An expression runs
 * from the cursor up to and including the second double quotation mark
 * after the first "="; every expression after the first therefore starts
 * with the space that separates it from the one before.
 * Returns VORN_OK with *expression and *expressionLength set, or with
 * *expression NULL when the list has run out (at its end for a forward
 * step, at its start for VORN_StepBack).
 * VORN_ERR_MISSING: nothing loaded, or an out-parameter is NULL.
 * VORN_ERR_SHAPE: an "=" without its two quotation marks before the end
 *   mark, or bytes without "=" and without ")" before the end.
 * VORN_ERR_STEP: step is not VORN_PeekNext, VORN_TakeNext or VORN_StepBack.
 * A failed call leaves the cursor where it was. */
VORN_API int32_t VORN_CALL VORN_GetExpression(const char** expression,
                                    int32_t* expressionLength, int32_t step);

/* Splits one expression (as handed out by VORN_GetExpression, with its
 * length) into name and value. The name is everything before the first "="
 * (leading space included); the value is everything between the first two
 * double quotation marks after it. Reads and changes no state.
 * Returns VORN_OK with the four out-parameters set.
 * VORN_ERR_MISSING: expression or an out-parameter is NULL.
 * VORN_ERR_SHAPE: no "=", or not two quotation marks after it, before
 *   expression + length (so also for any length below 3, negative ones
 *   included). Both lengths are then 0; *name is expression once the "="
 *   is found, and *value the byte after the first quotation mark once that
 *   is found; each is NULL before. */
VORN_API int32_t VORN_CALL VORN_GetToken(const char* expression, int32_t length,
                               const char** name, int32_t* nameLength,
                               const char** value, int32_t* valueLength);

/* ------------------------------------------------------------------------
 * Builder. The text is built in one library-owned buffer. Every call below
 * may move that buffer or write into it, so the pointer from
 * VORN_GetSyntaxStr is valid only until the next builder call. Growth
 * follows a fixed rule: 5120 bytes at the start, then steps of the appended
 * size plus 16, at least 5120 (16 for the closing ")" and NUL). A call grows
 * the buffer when what it appends would leave fewer free bytes behind the
 * text than one after a token, two after raw content, none after the ")"
 * and NUL.
 * ---------------------------------------------------------------------- */

/* Ends any text and starts a new one: the name's bytes, then "(". The name
 * may be the previous text or a part of it (note 2).
 * Returns VORN_OK.
 * VORN_ERR_MISSING: name is NULL (also with length 0: pass "" for an empty
 *   name), length < 0, the name's block by the growth rule would pass
 *   INT32_MAX bytes (length > INT32_MAX - 5137: 5120 bytes, then a step of
 *   length + 1 + 16), or memory ran out; no text is started then (for
 *   memory, the builder also holds no block). */
VORN_API int32_t VORN_CALL VORN_AddCommand(const char* name, int32_t length);

/* Appends  name="value"  and one space. Bytes are copied as they are: a
 * delimiter inside name or value is not escaped. Either may be the text
 * from VORN_GetSyntaxStr or a part of it (note 2).
 * Returns VORN_OK.
 * VORN_ERR_MISSING: no text started, a pointer is NULL (also with its
 *   length 0: pass "" for an empty name or value), a length is negative,
 *   the text would grow past INT32_MAX bytes, or memory ran out; the text is
 *   then unchanged. When the heap refuses the larger block the builder
 *   reserves, it asks for just what the growth rule needs before failing. */
VORN_API int32_t VORN_CALL VORN_AddToken(const char* name, int32_t nameLength,
                               const char* value, int32_t valueLength);

/* Appends count bytes as they are, with no delimiter.
 * Returns VORN_OK.
 * VORN_ERR_MISSING: as for VORN_AddToken (data NULL also with count 0). */
VORN_API int32_t VORN_CALL VORN_AddContent(const char* data, int32_t count);

/* Appends ")" and a NUL and returns the text, NUL-terminated, followed by
 * zero bytes up to the buffer's size by the growth rule. The builder is not
 * reset: a second call appends another ")" and NUL behind the first NUL, and
 * so does not change the string; start every new text with VORN_AddCommand.
 * The text's length is not handed out. Names, values and content may hold
 * NUL bytes (they are copied as they are), and then strlen stops early; a
 * host that adds them counts the length itself: the command name's length
 * + 1, each token's nameLength + valueLength + 4, each VORN_AddContent
 * count, and 1 for the ")", all after the last VORN_AddCommand.
 * Returns the text.
 * Valid until: the next builder call, or unload. Freed by: nobody (note 1).
 * NULL: no text started, or memory ran out; the text is then unchanged. */
VORN_API const char* VORN_CALL VORN_GetSyntaxStr(void);

/* Ends the text and gives the builder's block back to the heap. Safe to
 * call at any time. Returns nothing. */
VORN_API void VORN_CALL VORN_SyntaxFreeMem(void);

/* ------------------------------------------------------------------------
 * Base64 (RFC 4648 alphabet, "=" padding). The result of each call replaces
 * the previous one: every VORN_Base64Encode, VORN_Base64Decode and
 * VORN_Base64FreeMem ends the validity of what the previous call handed
 * out, and the next result may reuse its buffer.
 * ---------------------------------------------------------------------- */

/* Sizes, for n from 0 to INT32_MAX (each an unsigned 32-bit value that
 * never wraps; n is evaluated more than once):
 *   VORN_BASE64_ENCODED_LENGTH(n)  characters of the text of n bytes, its
 *     NUL not counted: 4 for each group of three bytes begun, and CR LF
 *     after every 57 bytes (76 characters), so 4*ceil(n/3) + 2*floor(n/57);
 *     a host copying the text needs this + 1 bytes.
 *   VORN_BASE64_BUFFER_SIZE(n)  bytes of the block the text of n bytes is
 *     handed out in: the text, its NUL and the zero bytes after it,
 *     4*n/3 + 2*(n/57) + 10 (divisions truncated). At least
 *     VORN_BASE64_ENCODED_LENGTH(n) + 7.
 *   VORN_BASE64_ENCODE_MAX  the largest count VORN_Base64Encode takes: the
 *     largest n whose VORN_BASE64_BUFFER_SIZE(n) fits in an int32_t.
 *   VORN_BASE64_DECODED_MAX(n)  the most bytes n bytes of text decode to:
 *     3 for each 4 alphabet characters, 1 for 2 left over and 2 for 3.
 *   VORN_BASE64_DECODE_MAX  the largest *length VORN_Base64Decode takes
 *     (its block is *length + 1 bytes). */
#define VORN_BASE64_ENCODED_LENGTH(n)                                 \
  ((uint32_t)(n) / 3 * 4 + ((uint32_t)(n) % 3 != 0 ? 4u : 0u) +       \
   (uint32_t)(n) / 57 * 2)
#define VORN_BASE64_BUFFER_SIZE(n)                                    \
  ((uint32_t)(n) / 3 * 4 + (uint32_t)(n) % 3 * 4 / 3 +                \
   (uint32_t)(n) / 57 * 2 + 10u)
#define VORN_BASE64_ENCODE_MAX 1569314966
#define VORN_BASE64_DECODED_MAX(n) \
  ((uint32_t)(n) / 4 * 3 + (uint32_t)(n) % 4 * 3 / 4)
#define VORN_BASE64_DECODE_MAX 2147483646

/* Encodes count bytes. CR LF follows every 76 characters of complete
 * groups (so the text ends in CR LF when count is a positive multiple of
 * 57); the final one- or two-byte group is never followed by one. The text
 * has VORN_BASE64_ENCODED_LENGTH(count) characters and is followed by a
 * NUL and more zero bytes, VORN_BASE64_BUFFER_SIZE(count) bytes in all.
 * data may be NULL when count is 0.
 * Returns the text ("" for count 0).
 * Valid until: the next Base64 call, or unload. Freed by: nobody (note 1).
 * NULL: data is NULL with count > 0, count < 0, or count above
 *   VORN_BASE64_ENCODE_MAX: the previous result is then left as it was; or
 *   memory ran out: the codec then holds nothing. */
VORN_API const char* VORN_CALL VORN_Base64Encode(const void* data, int32_t count);

/* Decodes Base64 text. *length on entry: text bytes to read (nothing beyond
 * them is read); on return: bytes decoded. Every byte outside the alphabet
 * is passed over; an "=" ends the data when it is the first byte or directly
 * follows a decoded character (an "=" after a passed-over byte is passed
 * over too). text may be NULL when *length is 0.
 * Returns the bytes, at most VORN_BASE64_DECODED_MAX(*length on entry),
 * followed by zero bytes up to *length on entry + 1 bytes in all (for
 * *length 0, a result of one zero byte).
 * Valid until: the next Base64 call, or unload. Freed by: nobody (note 1).
 * NULL: length is NULL, text is NULL with *length > 0, or *length < 0 or
 *   above VORN_BASE64_DECODE_MAX: the previous result is then left as it
 *   was; or memory ran out: the codec then holds nothing. *length is 0 in
 *   each case when length is not NULL. */
VORN_API const unsigned char* VORN_CALL VORN_Base64Decode(const char* text,
                                                int32_t* length);

/* Ends the last result and gives the codec's block back to the heap. Safe
 * to call at any time. Returns nothing. */
VORN_API void VORN_CALL VORN_Base64FreeMem(void);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif  /* VORN_UTILS_H_ */
