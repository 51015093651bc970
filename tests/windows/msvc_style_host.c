/* A host as a Visual Studio user links it: compiled for the MSVC target,
 * linked with the linker's defaults against VORN_Utils.lib, and no C
 * runtime at all (a machine without the Windows SDK has none to link), so
 * the few Windows functions it needs are declared here. It goes through
 * all thirteen functions once and exits with the number of failed checks. */
#include <stdint.h>

#include "VORN_Utils.h"

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long handle);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static unsigned int failures;

static int32_t Length(const char* s) {
  int32_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

static int Same(const void* a, const void* b, int32_t n) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  int32_t i;
  for (i = 0; i < n; ++i) {
    if (x[i] != y[i]) return 0;
  }
  return 1;
}

static void Say(const char* s) {
  unsigned long written;
  WriteFile(GetStdHandle((unsigned long)-11), s, (unsigned long)Length(s), &written, 0);
}

static void Check(int ok, const char* what) {
  if (!ok) {
    Say("failed: ");
    Say(what);
    Say("\n");
    ++failures;
  }
}

int main(void) {
  static const unsigned char bytes[] = {0x00, 0xFF, 0x10, 0x80, 'x', '(', ')', '"', '='};
  static const char kBuilt[] = "PUT(id=\"7\" data=\"AP8QgHgoKSI9\" )";
  const char *encoded, *built, *name, *content, *e, *tn, *tv;
  int32_t name_length, content_length, n, tnl, tvl, decoded_length;
  const unsigned char* decoded;

  encoded = VORN_Base64Encode(bytes, (int32_t)sizeof bytes);
  Check(encoded != 0 && Same(encoded, "AP8QgHgoKSI9", 13), "VORN_Base64Encode");
  Check(VORN_AddCommand("PUT", 3) == VORN_OK, "VORN_AddCommand");
  Check(VORN_AddToken("id", 2, "7", 1) == VORN_OK, "VORN_AddToken");
  Check(VORN_AddContent("data=\"AP8QgHgoKSI9\" ", 20) == VORN_OK, "VORN_AddContent");
  built = VORN_GetSyntaxStr();
  Check(built != 0 && Same(built, kBuilt, (int32_t)sizeof kBuilt), "VORN_GetSyntaxStr");
  VORN_SyntaxFreeMem();
  VORN_Base64FreeMem();

  Check(VORN_GetCommand(kBuilt, Length(kBuilt), &name, &name_length) == VORN_OK &&
            name == kBuilt && name_length == 3,
        "VORN_GetCommand");
  Check(VORN_GetContent(&content, &content_length) == VORN_OK && content == kBuilt + 4,
        "VORN_GetContent");
  Check(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e == kBuilt + 4,
        "VORN_GetExpression");
  Check(VORN_GetExpression(&e, &n, VORN_TakeNext) == VORN_OK && e != 0, "VORN_GetExpression");
  Check(VORN_GetToken(e, n, &tn, &tnl, &tv, &tvl) == VORN_OK && tnl == 5 &&
            Same(tn, " data", 5),
        "VORN_GetToken");
  decoded_length = tvl;
  decoded = VORN_Base64Decode(tv, &decoded_length);
  Check(decoded != 0 && decoded_length == (int32_t)sizeof bytes &&
            Same(decoded, bytes, (int32_t)sizeof bytes),
        "VORN_Base64Decode");
  VORN_Base64FreeMem();
  Check(VORN_SetContent("a=\"1\" ", 5) == VORN_OK, "VORN_SetContent");
  Check(VORN_GetExpression(&e, &n, VORN_PeekNext) == VORN_OK && n == 5, "VORN_GetExpression");

  if (failures == 0) Say("all thirteen functions reached through VORN_Utils.lib\n");
  return (int)failures;
}

/* What the C runtime would do: the linker takes a program with main() for
 * a console program and starts it here. */
void __cdecl mainCRTStartup(void) { ExitProcess((unsigned int)main()); }
