{ VORN_Utils for Delphi and Free Pascal: the thirteen functions, the result
  codes and steps, and small helpers that copy everything out.

  The library is VORN_Utils.dll on Windows (stdcall; the DLL must match the
  program: a 32-bit program loads the x86 DLL, a 64-bit one the x64 DLL,
  found beside the program or on the DLL search path), libVORN_Utils.so on
  Linux (cdecl; Free Pascal links it as -lVORN_Utils, so give the linker its
  folder with -Fl, and the program finds libVORN_Utils.so.1 at run time
  through LD_LIBRARY_PATH or an installed copy).

  The parser keeps pointers into the text it was given until the next load,
  and its state is the process's. TVornReader keeps the one text that the
  library reads in this unit, a copy of its own, and replaces it only after
  a new load succeeded: a refused load leaves the library on the previous
  text, which therefore stays alive. The builder and Base64 results live in
  library buffers until the next call of their family: the helpers below
  return copies; never free those buffers.

  VornBuild refuses what would not read back as given, by the rule of
  docs/hosts.md ("What the helpers refuse"): it raises EVornError before
  the library sees anything. Empty data is passed as a pointer to a NUL
  (PAnsiChar of an empty string), never as nil.

  The unit needs nothing but the System unit. }
unit VornUtils;

{$IFDEF FPC}
  {$MODE OBJFPC}
  {$H+}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  VornLibrary = 'VORN_Utils.dll';
{$ELSE}
  {$IFDEF FPC}
  VornLibrary = 'VORN_Utils';
  {$ELSE}
    {$IFDEF MACOS}
  VornLibrary = 'libVORN_Utils.dylib';
    {$ELSE}
  VornLibrary = 'libVORN_Utils.so';
    {$ENDIF}
  {$ENDIF}
{$ENDIF}

  { Result codes. }
  VORN_OK = 0;
  VORN_ERR_MISSING = -1;
  VORN_ERR_SHAPE = -2;
  VORN_ERR_STEP = -3;

  { Steps of VORN_GetExpression. }
  VORN_PeekNext = 0;
  VORN_TakeNext = 1;
  VORN_StepBack = 2;

{ Parser: the text must stay alive, unchanged and NUL-terminated until the
  next successful load (TVornReader does that). }
function VORN_GetCommand(Text: PAnsiChar; Length: Integer; out Name: PAnsiChar;
  out NameLength: Integer): Integer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;
function VORN_GetContent(out Content: PAnsiChar; out Length: Integer): Integer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;
function VORN_SetContent(Data: PAnsiChar; Length: Integer): Integer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;
function VORN_GetExpression(out Expression: PAnsiChar; out ExpressionLength: Integer;
  Step: Integer): Integer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;
function VORN_GetToken(Expression: PAnsiChar; Length: Integer;
  out Name: PAnsiChar; out NameLength: Integer;
  out Value: PAnsiChar; out ValueLength: Integer): Integer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;

{ Builder: the library copies what it is given. }
function VORN_AddCommand(Name: PAnsiChar; Length: Integer): Integer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;
function VORN_AddToken(Name: PAnsiChar; NameLength: Integer;
  Value: PAnsiChar; ValueLength: Integer): Integer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;
function VORN_AddContent(Data: PAnsiChar; Count: Integer): Integer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;
function VORN_GetSyntaxStr: PAnsiChar;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;
procedure VORN_SyntaxFreeMem;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;

{ Base64. Length: bytes to read on entry, bytes decoded on return. }
function VORN_Base64Encode(Data: Pointer; Count: Integer): PAnsiChar;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;
function VORN_Base64Decode(Text: PAnsiChar; var Length: Integer): PByte;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;
procedure VORN_Base64FreeMem;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VornLibrary;

type
  { Raised by VornBuild for a piece that would not read back. A class of
    its own, so that the unit needs no SysUtils: catch it with
    "on E: EVornError do". }
  EVornError = class(TObject)
  private
    FMessage: AnsiString;
  public
    constructor Create(const AMessage: AnsiString);
    property Message: AnsiString read FMessage;
  end;

  { Reads command texts. All readers share the one text the library reads. }
  TVornReader = class
  public
    { Loads a command text. VORN_OK with its command name, or the negative
      result code; a refused text leaves the previous load in place. }
    function Load(const Text: RawByteString; out Name: RawByteString): Integer;
    { Loads a bare list of expressions: a="1" b="2". }
    function LoadContent(const Data: RawByteString): Integer;
    { Takes the next expression and splits it: 1 with a token, 0 when the
      list has run out, or the negative result code. Names after the first
      keep the space in front of them. }
    function Next(out Name, Value: RawByteString): Integer;
    { What remains from the cursor, its end mark included. }
    function Content: RawByteString;
  end;

{ Base64 text of Data, CR LF after every 76 characters; '' when the
  library refused (too large, out of memory). }
function VornEncode(const Data: RawByteString): RawByteString;
{ The bytes that Text encodes. }
function VornDecode(const Text: RawByteString): RawByteString;
{ A command text with the tokens Names[i]="Values[i]"; '' when the library
  refused or the arrays differ in length. Raises EVornError, before any
  call, for a NUL or "(" in Command, a NUL, "=", "(" or ")" in a name, a
  NUL, a double quotation mark, "(" or ")" in a value. }
function VornBuild(const Command: RawByteString;
  const Names, Values: array of RawByteString): RawByteString;

implementation

const
  { What each piece cannot hold and still read back as given. }
  RefusedInCommandName = #0'(';
  RefusedInName = #0'=()';
  RefusedInValue = #0'"()';

constructor EVornError.Create(const AMessage: AnsiString);
begin
  inherited Create;
  FMessage := AMessage;
end;

{ Raises EVornError when S holds one of the bytes in Refused. }
procedure Refuse(const S: RawByteString; const What: AnsiString;
  const Refused: AnsiString);
var
  I, At: Integer;
  Code, Offset: AnsiString;
begin
  for I := 1 to Length(Refused) do
  begin
    At := Pos(Refused[I], S);
    if At > 0 then
    begin
      Str(Ord(Refused[I]), Code);
      Str(At - 1, Offset);
      raise EVornError.Create(What + ' holds byte ' + Code + ' at offset ' + Offset +
        ', which would not read back');
    end;
  end;
end;

var
  { The text the parser points into, for the whole process. }
  ReaderText: RawByteString;

function TextLength(P: PAnsiChar): Integer;
begin
  Result := 0;
  if P <> nil then
    while P[Result] <> #0 do
      Inc(Result);
end;

function CopyOf(P: PAnsiChar; N: Integer): RawByteString;
begin
  Result := '';
  if (P <> nil) and (N > 0) then
    SetString(Result, P, N);
end;

function Loaded(const Text: RawByteString; Command: Boolean;
  out Name: RawByteString): Integer;
var
  Own: RawByteString;
  P: PAnsiChar;
  N: Integer;
begin
  Name := '';
  { A copy that no one else shares or changes; an AnsiString always ends
    in a NUL. }
  SetString(Own, PAnsiChar(Text), Length(Text));
  if Own = '' then
    Own := #0#0;  { a buffer of its own for the empty text }
  if Command then
    Result := VORN_GetCommand(PAnsiChar(Own), Length(Text), P, N)
  else
    Result := VORN_SetContent(PAnsiChar(Own), Length(Text));
  if Result < 0 then
    Exit;  { the library still reads ReaderText }
  ReaderText := Own;  { only now is the previous text let go }
  if Command then
    Name := CopyOf(P, N);
end;

function TVornReader.Load(const Text: RawByteString; out Name: RawByteString): Integer;
begin
  Result := Loaded(Text, True, Name);
end;

function TVornReader.LoadContent(const Data: RawByteString): Integer;
var
  Unused: RawByteString;
begin
  Result := Loaded(Data, False, Unused);
end;

function TVornReader.Next(out Name, Value: RawByteString): Integer;
var
  E, TN, TV: PAnsiChar;
  EL, TNL, TVL: Integer;
begin
  Name := '';
  Value := '';
  Result := VORN_GetExpression(E, EL, VORN_TakeNext);
  if (Result < 0) or (E = nil) then
    Exit;
  Result := VORN_GetToken(E, EL, TN, TNL, TV, TVL);
  if Result < 0 then
    Exit;
  Name := CopyOf(TN, TNL);
  Value := CopyOf(TV, TVL);
  Result := 1;
end;

function TVornReader.Content: RawByteString;
var
  P: PAnsiChar;
  N: Integer;
begin
  Result := '';
  if VORN_GetContent(P, N) = VORN_OK then
    Result := CopyOf(P, N);
end;

function VornEncode(const Data: RawByteString): RawByteString;
var
  P: PAnsiChar;
begin
  P := VORN_Base64Encode(PAnsiChar(Data), Length(Data));
  Result := '';
  if P <> nil then
    Result := CopyOf(P, TextLength(P));
  VORN_Base64FreeMem;
end;

function VornDecode(const Text: RawByteString): RawByteString;
var
  P: PByte;
  N: Integer;
begin
  N := Length(Text);
  P := VORN_Base64Decode(PAnsiChar(Text), N);
  Result := CopyOf(PAnsiChar(P), N);
  VORN_Base64FreeMem;
end;

function VornBuild(const Command: RawByteString;
  const Names, Values: array of RawByteString): RawByteString;
var
  I: Integer;
  P: PAnsiChar;
begin
  Result := '';
  if Length(Names) <> Length(Values) then
    Exit;
  Refuse(Command, 'command name', RefusedInCommandName);
  for I := 0 to High(Names) do
  begin
    Refuse(Names[I], 'name', RefusedInName);
    Refuse(Values[I], 'value', RefusedInValue);
  end;
  { PAnsiChar of an empty string points to a NUL: a valid pointer for no
    bytes, which the library takes as empty. }
  if VORN_AddCommand(PAnsiChar(Command), Length(Command)) = VORN_OK then
  begin
    I := 0;
    while (I < Length(Names)) and (VORN_AddToken(PAnsiChar(Names[I]), Length(Names[I]),
      PAnsiChar(Values[I]), Length(Values[I])) = VORN_OK) do
      Inc(I);
    if I = Length(Names) then
    begin
      P := VORN_GetSyntaxStr;
      if P <> nil then
        Result := CopyOf(P, TextLength(P));
    end;
  end;
  VORN_SyntaxFreeMem;
end;

end.
