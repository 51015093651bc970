{ Checks the Pascal unit against the built library: the typical exchange,
  a refused load, a text of several MB, the raw exports. Exits with 1 on the
  first failed check. Built with Free Pascal for Linux and for Windows. }
program vorn_utils_test;

{$IFDEF FPC}
  {$MODE OBJFPC}
  {$H+}
{$ENDIF}
{$IFDEF MSWINDOWS}{$APPTYPE CONSOLE}{$ENDIF}

uses
  VornUtils;

var
  Checks: Integer = 0;

procedure Expect(Condition: Boolean; const What: AnsiString);
begin
  Inc(Checks);
  if not Condition then
  begin
    WriteLn('FAILED: ', What);
    Halt(1);
  end;
end;

function Payload(N: Integer): RawByteString;
var
  I: Integer;
begin
  SetLength(Result, N);
  for I := 1 to N do
    Result[I] := AnsiChar((I * 37 + 11) and $FF);
end;

{ Reads the next token; whether there is one and it is WantName="WantValue". }
function NextIs(Reader: TVornReader; const WantName, WantValue: RawByteString): Boolean;
var
  Name, Value: RawByteString;
begin
  Result := (Reader.Next(Name, Value) = 1) and (Name = WantName) and (Value = WantValue);
end;

{ Checks that the reader has no token left, and frees it. }
procedure ExpectNoneLeft(Reader: TVornReader; const What: AnsiString);
var
  Name, Value: RawByteString;
begin
  Expect(Reader.Next(Name, Value) = 0, What);
  Reader.Free;
end;

procedure TypicalExchange;
var
  Reader: TVornReader;
  Data, Encoded, Text, Name, Value: RawByteString;
begin
  Data := Payload(300);
  Encoded := VornEncode(Data);
  Expect(Pos(#13#10, Encoded) = 77, 'a line break after 76 characters');
  Text := VornBuild('STORE', ['file', 'data'], ['record.bin', Encoded]);
  Expect(Copy(Text, 1, 30) = 'STORE(file="record.bin" data="', 'built text');
  Reader := TVornReader.Create;
  Expect(Reader.Load(Text, Name) = VORN_OK, 'load');
  Text := '';  { the reader keeps its own copy }
  Expect(Name = 'STORE', 'command name');
  Expect(NextIs(Reader, 'file', 'record.bin'), 'first token');
  Expect((Reader.Next(Name, Value) = 1) and (Name = ' data'), 'second name keeps its space');
  Expect(VornDecode(Value) = Data, 'decoded payload');
  ExpectNoneLeft(Reader, 'the list has run out');
end;

procedure RefusedLoad;
var
  Reader: TVornReader;
  Text, Name, Value: RawByteString;
  Junk: array[0..199] of RawByteString;
  I: Integer;
begin
  Reader := TVornReader.Create;
  Text := 'SET(a="1" b="22" )';
  UniqueString(Text);
  Expect(Reader.Load(Text, Name) = VORN_OK, 'load');
  Expect((Reader.Next(Name, Value) = 1) and (Value = '1'), 'first token');
  Expect(Reader.Load('SET(a(', Name) = VORN_ERR_SHAPE, 'a second ( is refused');
  Expect(Reader.Load('', Name) = VORN_ERR_SHAPE, 'an empty text is refused');
  Text := '';
  for I := Low(Junk) to High(Junk) do
  begin
    SetLength(Junk[I], 18);
    FillChar(Junk[I][1], 18, Ord('('));
  end;
  Expect(NextIs(Reader, ' b', '22'), 'the previous text reads on');
  Expect(Reader.Next(Name, Value) = 0, 'and runs out');
  Expect(Reader.LoadContent('x="1" y=""') = VORN_OK, 'bare list');
  Expect(NextIs(Reader, 'x', '1') and NextIs(Reader, ' y', ''), 'empty value');
  ExpectNoneLeft(Reader, 'the bare list runs out');
end;

procedure SeveralMegabytes;
var
  Reader: TVornReader;
  Data, Encoded, Text, Name, Value: RawByteString;
begin
  Data := Payload(6 shl 20);
  Encoded := VornEncode(Data);
  Expect(VornDecode(Encoded) = Data, '6 MB through Base64');
  Text := VornBuild('PUT', ['data'], [Encoded]);
  Expect(Length(Text) = Length(Encoded) + 13, 'built text of several MB');
  Reader := TVornReader.Create;
  Expect(Reader.Load(Text, Name) = VORN_OK, 'large load');
  Text := '';
  Encoded := '';
  Expect((Reader.Next(Name, Value) = 1) and (VornDecode(Value) = Data), 'large token');
  ExpectNoneLeft(Reader, 'one token only');
end;

{ Every piece that would not read back raises before the library sees it;
  the message names the piece, the byte and its offset. }
procedure RefusedPieces;
type
  TCase = record
    Command, Name, Value, Message: RawByteString;
  end;
const
  Cases: array[0..7] of TCase = (
    (Command: 'E'; Name: 'a'; Value: 'x"y';
     Message: 'value holds byte 34 at offset 1, which would not read back'),
    (Command: 'E'; Name: 'a'; Value: 'x)';
     Message: 'value holds byte 41 at offset 1, which would not read back'),
    (Command: 'E'; Name: 'a'; Value: '(';
     Message: 'value holds byte 40 at offset 0, which would not read back'),
    (Command: 'E'; Name: 'a'; Value: 'x'#0;
     Message: 'value holds byte 0 at offset 1, which would not read back'),
    (Command: 'E'; Name: 'a=b'; Value: '1';
     Message: 'name holds byte 61 at offset 1, which would not read back'),
    (Command: 'E'; Name: 'a'#0; Value: '1';
     Message: 'name holds byte 0 at offset 1, which would not read back'),
    (Command: 'E(x'; Name: 'a'; Value: '1';
     Message: 'command name holds byte 40 at offset 1, which would not read back'),
    (Command: #0; Name: 'a'; Value: '1';
     Message: 'command name holds byte 0 at offset 0, which would not read back'));
var
  I: Integer;
  Raised: AnsiString;
begin
  { A text started by hand: a refused build must not touch it. }
  Expect(VORN_AddCommand('X', 1) = VORN_OK, 'a text started');
  for I := Low(Cases) to High(Cases) do
  begin
    Raised := '';
    try
      VornBuild(Cases[I].Command, ['k', Cases[I].Name], ['1', Cases[I].Value]);
    except
      on E: EVornError do
        Raised := E.Message;
    end;
    Expect(Raised = Cases[I].Message, 'refused piece ' + Cases[I].Message + ': ' + Raised);
  end;
  Expect(VORN_GetSyntaxStr = 'X()', 'a refused build calls nothing');
  VORN_SyntaxFreeMem;
  Expect(VornBuild('E', ['a'], ['x y=z']) = 'E(a="x y=z" )', 'an = and a space in a value');
end;

{ Empty data goes to the library as a pointer to a NUL, never as nil. }
procedure EmptyData;
var
  Reader: TVornReader;
  Empty, Name: RawByteString;
begin
  Empty := '';
  Expect(PAnsiChar(Empty) <> nil, 'PAnsiChar of an empty string');
  Expect(VornEncode('') = '', 'empty payload');
  Expect(VornDecode('') = '', 'empty text');
  Expect(VornBuild('E', ['a', 'b'], ['', '']) = 'E(a="" b="" )', 'empty values');
  Expect(VornBuild('', [], []) = '()', 'empty command name');
  Reader := TVornReader.Create;
  Expect(Reader.Load('E(a="" )', Name) = VORN_OK, 'load');
  Expect(NextIs(Reader, 'a', ''), 'empty value read');
  Expect(Reader.LoadContent('') = VORN_OK, 'empty content');
  ExpectNoneLeft(Reader, 'nothing in it');
end;

procedure RawExports;
var
  Text: RawByteString;
  E, N, V: PAnsiChar;
  EL, NL, VL, Len: Integer;
  Bytes: PByte;
begin
  Text := 'a="1" bc="22"';
  Expect(VORN_SetContent(PAnsiChar(Text), Length(Text)) = VORN_OK, 'VORN_SetContent');
  Expect(VORN_GetExpression(E, EL, VORN_PeekNext) = VORN_OK, 'peek');
  Expect(VORN_GetExpression(E, EL, VORN_TakeNext) = VORN_OK, 'take');
  Expect(VORN_GetExpression(E, EL, VORN_TakeNext) = VORN_OK, 'take again');
  Expect((E = PAnsiChar(Text) + 5) and (EL = 8), 'second expression in place');
  Expect((VORN_GetToken(E, EL, N, NL, V, VL) = VORN_OK) and (NL = 3) and (VL = 2),
    'VORN_GetToken');
  Expect(VORN_GetExpression(E, EL, 3) = VORN_ERR_STEP, 'step 3');
  Len := 4;
  Bytes := VORN_Base64Decode('YWJj', Len);
  Expect((Len = 3) and (Bytes[0] = Ord('a')) and (Bytes[3] = 0), 'VORN_Base64Decode');
  VORN_Base64FreeMem;
  VORN_SyntaxFreeMem;
  Expect(VORN_AddToken('a', 1, '1', 1) = VORN_ERR_MISSING, 'a token without a command');
  Expect(VORN_GetSyntaxStr = nil, 'no text started');
  Expect((VORN_AddCommand('X', 1) = VORN_OK) and (VORN_AddContent('raw', 3) = VORN_OK),
    'command and raw content');
  Expect(VORN_GetSyntaxStr = 'X(raw)', 'VORN_GetSyntaxStr');
  VORN_SyntaxFreeMem;
end;

{ One byte over each Base64 limit raises before the library is called
  (which would give nil, read as ''). The strings are never written, so
  their pages are never touched; a 32-bit program has no room for them. }
{$IFDEF CPU64}
function Refusal(Encoding: Boolean; const Input: RawByteString): AnsiString;
begin
  Result := '';
  try
    if Encoding then
      VornEncode(Input)
    else
      VornDecode(Input);
  except
    on E: EVornError do
      Result := E.Message;
  end;
end;

procedure Limits;
var
  Big: RawByteString;
begin
  SetLength(Big, VORN_BASE64_ENCODE_MAX + 1);
  Expect(Refusal(True, Big) = 'data is longer than the library takes (1569314966 bytes at most)',
    'an encode input over the limit');
  Big := '';  { a new block: growing this one would copy it }
  SetLength(Big, VORN_BASE64_DECODE_MAX + 1);
  Expect(Refusal(False, Big) = 'text is longer than the library takes (2147483646 bytes at most)',
    'a decode input over the limit');
end;
{$ELSE}
procedure Limits;
begin
end;
{$ENDIF}

{ Every code the library gives has its name; others are unknown. }
procedure ResultTexts;
begin
  Expect(Copy(VornResultText(VORN_ERR_STEP), 1, 15) = 'VORN_ERR_STEP: ', 'the lowest code');
  Expect(Copy(VornResultText(VORN_OK), 1, 9) = 'VORN_OK: ', 'the highest code');
  Expect(Copy(VornResultText(VORN_ERR_SHAPE), 1, 16) = 'VORN_ERR_SHAPE: ', 'a code between');
  Expect(VornResultText(VORN_ERR_STEP - 1) = 'unknown', 'below the lowest');
  Expect(VornResultText(1) = 'unknown', 'above the highest');
end;

begin
  TypicalExchange;
  RefusedLoad;
  SeveralMegabytes;
  RefusedPieces;
  EmptyData;
  RawExports;
  Limits;
  ResultTexts;
  WriteLn('Pascal binding: ', Checks, ' checks passed');
end.
