Attribute VB_Name = "VornUtils"
' VORN_Utils for VBA and VB6: import this file as a standard module.
'
' One module for VBA7 (Office 2010 and later, 32-bit and 64-bit: PtrSafe,
' LongPtr) and for VB6 and VBA6 (32-bit: Long for pointers). The Office
' bitness decides the DLL: 32-bit Office loads the x86 VORN_Utils.dll,
' 64-bit Office the x64 one.
'
' Where the DLL is found: a Declare with a bare file name is loaded by the
' usual Windows search: the folder of the program (EXCEL.EXE, not the
' workbook), the system folders, the current folder, PATH. The workbook's
' folder is usually none of them. Either put the full path into every
' Lib "...", or call VornUseFolder ThisWorkbook.Path (or App.Path in VB6)
' once before the first call: once the DLL is loaded, every Declare of it
' finds it by name. What a missing or wrong DLL raises at the first call:
'   53   "File not found: VORN_Utils.dll": no VORN_Utils.dll was found;
'   48   "Error in loading DLL": a VORN_Utils.dll was found but cannot be
'        loaded, most often the other bitness (x86 in 64-bit Office, x64
'        in 32-bit Office);
'   453  "Can't find DLL entry point VORN_... in VORN_Utils.dll": the file
'        is some other DLL of that name.
'
' Strings: every String here holds one byte per character, the characters
' U+0000 to U+00FF standing for the bytes 0 to 255 (ISO-8859-1), converted
' by a byte loop over the string's UTF-16 code units in both directions, so
' every byte read back is the byte given. A character above U+00FF has no
' byte and is refused (error 5). For text in the system's code page, take
' its bytes into a Byte() variable first (ansi = StrConv(s, vbFromUnicode),
' with Dim ansi() As Byte), pass VornString(ansi), and read
' StrConv(VornBytes(r), vbUnicode). Binary data goes through VornEncodeBytes
' and VornDecodeBytes; VornBuild takes a Byte() value (or name) byte for
' byte.
'
' The parser keeps pointers into its text until the next load: the text is
' kept here in a module-level Byte array, and a new text becomes the one
' kept only after the library accepted it (a refused load leaves the
' library reading the previous text, which stays alive). A project reset
' (the editor's Reset, End, an unhandled error in some hosts) frees those
' arrays while the library still points into them; it also clears
' mTextLoaded, so every call that reads the loaded text first checks it and
' raises VORN_ERROR_BASE + 1 (VORN_ERR_MISSING) until the next load. The
' parser's state is the process's, while this module's arrays and flag are
' its VBA project's: when another project (a workbook and an add-in that
' both import this module) loads a text, the library reads that project's
' arrays. So the check also asks the library where it reads
' (VORN_GetContent) and refuses, with the same error, unless that lies in
' this module's current array.
' Results of the builder and Base64 live in library buffers until the next
' call of their family: the functions here copy them out at once.
'
' What would not read back as given is refused with error 5 before the
' library sees it, by the rule of docs/hosts.md ("What the helpers
' refuse"): a NUL in any text, and the delimiters a name or value cannot
' hold; so is a Base64 input longer than the library takes
' (VORN_BASE64_ENCODE_MAX bytes to encode, VORN_BASE64_DECODE_MAX to
' decode). A refused call raises VORN_ERROR_BASE - code with the code's
' name and meaning as the header gives them (VornResultText).
Option Explicit

Public Const VORN_OK As Long = 0
Public Const VORN_ERR_MISSING As Long = -1
Public Const VORN_ERR_SHAPE As Long = -2
Public Const VORN_ERR_STEP As Long = -3

Public Const VORN_PeekNext As Long = 0
Public Const VORN_TakeNext As Long = 1
Public Const VORN_StepBack As Long = 2

' The largest count VORN_Base64Encode takes, and the largest length
' VORN_Base64Decode takes.
Public Const VORN_BASE64_ENCODE_MAX As Long = 1569314966
Public Const VORN_BASE64_DECODE_MAX As Long = 2147483646

' The error number raised for a refused call: vbObjectError + 512 - code.
Public Const VORN_ERROR_BASE As Long = vbObjectError + 512

#If VBA7 Then
' Parser: a text is passed as the first element of a Byte array, by reference.
Private Declare PtrSafe Function VORN_GetCommand Lib "VORN_Utils.dll" ( _
    ByRef text As Byte, ByVal length As Long, _
    ByRef namePtr As LongPtr, ByRef nameLength As Long) As Long
Private Declare PtrSafe Function VORN_GetContent Lib "VORN_Utils.dll" ( _
    ByRef content As LongPtr, ByRef length As Long) As Long
Private Declare PtrSafe Function VORN_SetContent Lib "VORN_Utils.dll" ( _
    ByRef data As Byte, ByVal length As Long) As Long
Private Declare PtrSafe Function VORN_GetExpression Lib "VORN_Utils.dll" ( _
    ByRef expression As LongPtr, ByRef expressionLength As Long, _
    ByVal stepValue As Long) As Long
Private Declare PtrSafe Function VORN_GetToken Lib "VORN_Utils.dll" ( _
    ByVal expression As LongPtr, ByVal length As Long, _
    ByRef namePtr As LongPtr, ByRef nameLength As Long, _
    ByRef valuePtr As LongPtr, ByRef valueLength As Long) As Long
' Builder and Base64: the library copies what it is given.
Private Declare PtrSafe Function VORN_AddCommand Lib "VORN_Utils.dll" ( _
    ByRef nameBytes As Byte, ByVal length As Long) As Long
Private Declare PtrSafe Function VORN_AddToken Lib "VORN_Utils.dll" ( _
    ByRef nameBytes As Byte, ByVal nameLength As Long, _
    ByRef valueBytes As Byte, ByVal valueLength As Long) As Long
Private Declare PtrSafe Function VORN_AddContent Lib "VORN_Utils.dll" ( _
    ByRef data As Byte, ByVal count As Long) As Long
Private Declare PtrSafe Function VORN_GetSyntaxStr Lib "VORN_Utils.dll" () As LongPtr
Private Declare PtrSafe Sub VORN_SyntaxFreeMem Lib "VORN_Utils.dll" ()
Private Declare PtrSafe Function VORN_Base64Encode Lib "VORN_Utils.dll" ( _
    ByRef data As Byte, ByVal count As Long) As LongPtr
Private Declare PtrSafe Function VORN_Base64Decode Lib "VORN_Utils.dll" ( _
    ByRef text As Byte, ByRef length As Long) As LongPtr
Private Declare PtrSafe Sub VORN_Base64FreeMem Lib "VORN_Utils.dll" ()

Private Declare PtrSafe Function lstrlenA Lib "kernel32" (ByVal text As LongPtr) As Long
Private Declare PtrSafe Sub RtlMoveMemory Lib "kernel32" ( _
    ByRef destination As Any, ByVal source As LongPtr, ByVal length As LongPtr)
Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" (ByVal path As LongPtr) As LongPtr
#Else
Private Declare Function VORN_GetCommand Lib "VORN_Utils.dll" ( _
    ByRef text As Byte, ByVal length As Long, _
    ByRef namePtr As Long, ByRef nameLength As Long) As Long
Private Declare Function VORN_GetContent Lib "VORN_Utils.dll" ( _
    ByRef content As Long, ByRef length As Long) As Long
Private Declare Function VORN_SetContent Lib "VORN_Utils.dll" ( _
    ByRef data As Byte, ByVal length As Long) As Long
Private Declare Function VORN_GetExpression Lib "VORN_Utils.dll" ( _
    ByRef expression As Long, ByRef expressionLength As Long, _
    ByVal stepValue As Long) As Long
Private Declare Function VORN_GetToken Lib "VORN_Utils.dll" ( _
    ByVal expression As Long, ByVal length As Long, _
    ByRef namePtr As Long, ByRef nameLength As Long, _
    ByRef valuePtr As Long, ByRef valueLength As Long) As Long
Private Declare Function VORN_AddCommand Lib "VORN_Utils.dll" ( _
    ByRef nameBytes As Byte, ByVal length As Long) As Long
Private Declare Function VORN_AddToken Lib "VORN_Utils.dll" ( _
    ByRef nameBytes As Byte, ByVal nameLength As Long, _
    ByRef valueBytes As Byte, ByVal valueLength As Long) As Long
Private Declare Function VORN_AddContent Lib "VORN_Utils.dll" ( _
    ByRef data As Byte, ByVal count As Long) As Long
Private Declare Function VORN_GetSyntaxStr Lib "VORN_Utils.dll" () As Long
Private Declare Sub VORN_SyntaxFreeMem Lib "VORN_Utils.dll" ()
Private Declare Function VORN_Base64Encode Lib "VORN_Utils.dll" ( _
    ByRef data As Byte, ByVal count As Long) As Long
Private Declare Function VORN_Base64Decode Lib "VORN_Utils.dll" ( _
    ByRef text As Byte, ByRef length As Long) As Long
Private Declare Sub VORN_Base64FreeMem Lib "VORN_Utils.dll" ()

Private Declare Function lstrlenA Lib "kernel32" (ByVal text As Long) As Long
Private Declare Sub RtlMoveMemory Lib "kernel32" ( _
    ByRef destination As Any, ByVal source As Long, ByVal length As Long)
Private Declare Function LoadLibraryW Lib "kernel32" (ByVal path As Long) As Long
#End If

' The texts the parser may read: mTextA when mCurrentIsA, else mTextB, is
' the one loaded. A new text goes into the other array, which the library
' does not read, and becomes current only when its load succeeded.
Private mTextA() As Byte
Private mTextB() As Byte
Private mCurrentIsA As Boolean
' True once a load succeeded and the arrays hold the text the library
' reads; False again after a project reset, which freed them.
Private mTextLoaded As Boolean

' Loads VORN_Utils.dll for this Office's bitness from a folder, looking in
' the layout of the Windows zip first: folder\bin\x64\ (or bin\x86\), then
' folder\x64\ (or x86\), then folder\ itself. True when loaded.
Public Function VornUseFolder(ByVal folder As String) As Boolean
    Dim arch As String, candidate As Variant, path As String
#If Win64 Then
    arch = "x64"
#Else
    arch = "x86"
#End If
    If Right$(folder, 1) <> "\" Then folder = folder & "\"
    For Each candidate In Array("bin\" & arch & "\", arch & "\", "")
        path = folder & candidate & "VORN_Utils.dll"
        If LoadLibraryW(StrPtr(path)) <> 0 Then   ' any characters in the path
            VornUseFolder = True
            Exit Function
        End If
    Next candidate
End Function

' Loads a command text and returns its command name. Raises
' VORN_ERROR_BASE - code when the library refuses it.
Public Function VornReadCommand(ByVal text As String) As String
#If VBA7 Then
    Dim namePtr As LongPtr
#Else
    Dim namePtr As Long
#End If
    Dim nameLength As Long, code As Long
    If mCurrentIsA Then
        mTextB = ToBytes(text, "text", vbNullChar)   ' its bytes and a NUL
        code = VORN_GetCommand(mTextB(0), Len(text), namePtr, nameLength)
    Else
        mTextA = ToBytes(text, "text", vbNullChar)
        code = VORN_GetCommand(mTextA(0), Len(text), namePtr, nameLength)
    End If
    If code < 0 Then RaiseVorn "VORN_GetCommand", code   ' the current text stays
    mCurrentIsA = Not mCurrentIsA
    mTextLoaded = True
    VornReadCommand = CopyText(namePtr, nameLength)
End Function

' Loads a bare list of expressions: a="1" b="2".
Public Sub VornReadContent(ByVal data As String)
    Dim code As Long
    If mCurrentIsA Then
        mTextB = ToBytes(data, "text", vbNullChar)
        code = VORN_SetContent(mTextB(0), Len(data))
    Else
        mTextA = ToBytes(data, "text", vbNullChar)
        code = VORN_SetContent(mTextA(0), Len(data))
    End If
    If code < 0 Then RaiseVorn "VORN_SetContent", code
    mCurrentIsA = Not mCurrentIsA
    mTextLoaded = True
End Sub

' Takes the next expression: True with its name and value, False when the
' list has run out. Names after the first keep the space in front of them.
Public Function VornNextToken(ByRef tokenName As String, ByRef tokenValue As String) As Boolean
#If VBA7 Then
    Dim e As LongPtr, n As LongPtr, v As LongPtr
#Else
    Dim e As Long, n As Long, v As Long
#End If
    Dim el As Long, nl As Long, vl As Long, code As Long
    tokenName = vbNullString
    tokenValue = vbNullString
    RequireText "VORN_GetExpression"
    code = VORN_GetExpression(e, el, VORN_TakeNext)
    If code < 0 Then RaiseVorn "VORN_GetExpression", code
    If e = 0 Then Exit Function
    code = VORN_GetToken(e, el, n, nl, v, vl)
    If code < 0 Then RaiseVorn "VORN_GetToken", code
    tokenName = CopyText(n, nl)
    tokenValue = CopyText(v, vl)     ' "" for an empty value
    VornNextToken = True
End Function

' What remains of the loaded content from the cursor, its end mark included.
Public Function VornContent() As String
#If VBA7 Then
    Dim p As LongPtr
#Else
    Dim p As Long
#End If
    Dim n As Long, code As Long
    RequireText "VORN_GetContent"
    code = VORN_GetContent(p, n)
    If code < 0 Then RaiseVorn "VORN_GetContent", code
    VornContent = CopyText(p, n)
End Function

' A command text: VornBuild("SET", "a", "1", "b", "22") = "SET(a=""1"" b=""22"" )".
' A name or value is a Byte() array (its bytes) or anything CStr takes.
' Every name and value is checked before the first call into the library.
Public Function VornBuild(ByVal commandName As String, ParamArray namesAndValues() As Variant) As String
    Dim pieces() As Variant, b() As Byte, v() As Byte, i As Long, code As Long
    Dim failed As String
#If VBA7 Then
    Dim p As LongPtr
#Else
    Dim p As Long
#End If
    If (UBound(namesAndValues) - LBound(namesAndValues)) Mod 2 = 0 Then
        Err.Raise 5, "VornBuild", "names and values come in pairs"
    End If
    b = ToBytes(commandName, "command name", vbNullChar & "(")
    If UBound(namesAndValues) >= LBound(namesAndValues) Then
        ReDim pieces(LBound(namesAndValues) To UBound(namesAndValues))
        For i = LBound(namesAndValues) To UBound(namesAndValues) - 1 Step 2
            pieces(i) = ToBytes(PieceText(namesAndValues(i)), "name", vbNullChar & "=()")
            pieces(i + 1) = ToBytes(PieceText(namesAndValues(i + 1)), "value", vbNullChar & """()")
        Next i
    End If
    code = VORN_AddCommand(b(0), UBound(b))
    failed = "VORN_AddCommand"
    For i = LBound(namesAndValues) To UBound(namesAndValues) - 1 Step 2
        If code < 0 Then Exit For
        b = pieces(i)
        v = pieces(i + 1)
        code = VORN_AddToken(b(0), UBound(b), v(0), UBound(v))
        failed = "VORN_AddToken"
    Next i
    If code >= 0 Then
        p = VORN_GetSyntaxStr()
        VornBuild = CopyText(p, -1)
        failed = "VORN_GetSyntaxStr"
        If p = 0 Then code = VORN_ERR_MISSING
    End If
    VORN_SyntaxFreeMem
    If code < 0 Then RaiseVorn failed, code
End Function

' Base64 text of the string's bytes (one per character), CR LF after every
' 76 characters.
Public Function VornEncode(ByVal data As String) As String
    Dim b() As Byte
    RefuseLonger Len(data), VORN_BASE64_ENCODE_MAX, "data"
    b = ToBytes(data, "data", "")
    VornEncode = EncodeFirst(b(0), Len(data))
End Function

' Base64 text of the bytes, CR LF after every 76 characters. An empty or
' unallocated array gives "".
Public Function VornEncodeBytes(data() As Byte) As String
    Dim none(0 To 0) As Byte, n As Long
    n = ByteCount(data)
    RefuseLonger n, VORN_BASE64_ENCODE_MAX, "data"
    If n = 0 Then
        VornEncodeBytes = EncodeFirst(none(0), 0)   ' a valid pointer for no data
    Else
        VornEncodeBytes = EncodeFirst(data(LBound(data)), n)
    End If
End Function

' The bytes that a Base64 text encodes, one character per byte.
Public Function VornDecode(ByVal text As String) As String
    Dim b() As Byte
    b = VornDecodeBytes(text)
    VornDecode = VornString(b)
End Function

' The bytes that a Base64 text encodes; an empty array (UBound -1) for none.
Public Function VornDecodeBytes(ByVal text As String) As Byte()
    Dim b() As Byte, n As Long
#If VBA7 Then
    Dim p As LongPtr
#Else
    Dim p As Long
#End If
    RefuseLonger Len(text), VORN_BASE64_DECODE_MAX, "text"
    b = ToBytes(text, "text", "")
    n = Len(text)
    p = VORN_Base64Decode(b(0), n)
    If p = 0 Then
        VORN_Base64FreeMem
        RaiseVorn "VORN_Base64Decode", VORN_ERR_MISSING
    End If
    VornDecodeBytes = CopyBytes(p, n)
    VORN_Base64FreeMem
End Function

' The bytes of a string, one per character (U+0000 to U+00FF); error 5 for
' a character above U+00FF.
Public Function VornBytes(ByVal s As String) As Byte()
    Dim b() As Byte
    If Len(s) = 0 Then
        b = ""                            ' an empty array: UBound -1
    Else
        b = ToBytes(s, "string", "")
        ReDim Preserve b(0 To Len(s) - 1)   ' without the NUL
    End If
    VornBytes = b
End Function

' A string of the bytes, one character per byte; "" for an empty or
' unallocated array.
Public Function VornString(data() As Byte) As String
    Dim n As Long, first As Long, wide() As Byte, i As Long
    n = ByteCount(data)
    If n = 0 Then Exit Function
    first = LBound(data)
    ReDim wide(0 To 2 * n - 1)              ' UTF-16: low byte, then 0
    For i = 0 To n - 1
        wide(2 * i) = data(first + i)
    Next i
    VornString = wide
End Function

' A name or value of VornBuild as a string of bytes, one per character: a
' Byte() array byte for byte (CStr would read its bytes as UTF-16), anything
' else as CStr makes it.
Private Function PieceText(ByVal piece As Variant) As String
    Dim b() As Byte
    If VarType(piece) = vbArray + vbByte Then
        b = piece
        PieceText = VornString(b)
    Else
        PieceText = CStr(piece)
    End If
End Function

' Base64 text of n bytes from first on; first is a valid element even for
' no bytes.
Private Function EncodeFirst(ByRef first As Byte, ByVal n As Long) As String
#If VBA7 Then
    Dim p As LongPtr
#Else
    Dim p As Long
#End If
    p = VORN_Base64Encode(first, n)
    EncodeFirst = CopyText(p, -1)
    VORN_Base64FreeMem
    If p = 0 Then RaiseVorn "VORN_Base64Encode", VORN_ERR_MISSING
End Function

' The bytes of s, one per character, followed by one NUL (so that even ""
' gives a first element to pass). Error 5 when s holds a character above
' U+00FF, or one of the characters in refused (which would not read back).
Private Function ToBytes(ByVal s As String, ByVal what As String, ByVal refused As String) As Byte()
    Dim wide() As Byte, b() As Byte, i As Long, n As Long, at As Long
    For i = 1 To Len(refused)
        at = InStr(1, s, Mid$(refused, i, 1), vbBinaryCompare)
        If at > 0 Then
            Err.Raise 5, "VornUtils", what & " holds byte " & AscW(Mid$(refused, i, 1)) & _
                " at offset " & (at - 1) & ", which would not read back"
        End If
    Next i
    n = Len(s)
    ReDim b(0 To n)
    If n > 0 Then
        wide = s
        For i = 0 To n - 1
            If wide(2 * i + 1) <> 0 Then
                Err.Raise 5, "VornUtils", what & " holds U+" & Hex$(AscW(Mid$(s, i + 1, 1))) & _
                    " at offset " & i & ", which is no byte: pass VornString(bytes)"
            End If
            b(i) = wide(2 * i)
        Next i
    End If
    ToBytes = b
End Function

' Error 5 when n bytes are more than the library takes (it would hand out
' no result, which reads as out of memory).
Private Sub RefuseLonger(ByVal n As Long, ByVal most As Long, ByVal what As String)
    If n > most Then
        Err.Raise 5, "VornUtils", what & " is longer than the library takes (" & most & _
            " bytes at most)"
    End If
End Sub

Private Function ByteCount(data() As Byte) As Long
    On Error GoTo Unallocated
    ByteCount = UBound(data) - LBound(data) + 1
    Exit Function
Unallocated:
    ByteCount = 0
End Function

' A copy of n bytes at p (n < 0: up to the NUL), an empty array for none.
#If VBA7 Then
Private Function CopyBytes(ByVal p As LongPtr, ByVal n As Long) As Byte()
#Else
Private Function CopyBytes(ByVal p As Long, ByVal n As Long) As Byte()
#End If
    Dim b() As Byte
    If p <> 0 And n < 0 Then n = lstrlenA(p)
    If p = 0 Or n <= 0 Then
        b = ""                            ' an empty array: UBound -1
    Else
        ReDim b(0 To n - 1)
        RtlMoveMemory b(0), p, n
    End If
    CopyBytes = b
End Function

' The same copy as a string, one character per byte.
#If VBA7 Then
Private Function CopyText(ByVal p As LongPtr, ByVal n As Long) As String
#Else
Private Function CopyText(ByVal p As Long, ByVal n As Long) As String
#End If
    Dim b() As Byte
    b = CopyBytes(p, n)
    CopyText = VornString(b)
End Function

' Refuses every call that would read the loaded text unless the library
' reads this module's own: nothing loaded yet, a project reset freed the
' arrays the library still points into, or another VBA project that imports
' this module loaded a text of its own since (the parser's state is the
' process's, these arrays are this project's). The flag comes first: after
' a reset the arrays are gone, and only the flag says so.
Private Sub RequireText(ByVal functionName As String)
#If VBA7 Then
    Dim p As LongPtr, first As LongPtr
#Else
    Dim p As Long, first As Long
#End If
    Dim n As Long, last As Long, offset As Double
    If Not mTextLoaded Then
        Err.Raise VORN_ERROR_BASE - VORN_ERR_MISSING, functionName, functionName & _
            " refused: no text loaded (none yet, or the project was reset since); " & _
            "call VornReadCommand or VornReadContent first"
    End If
    ' Where the library reads: the rest of its content, from the cursor to
    ' its end mark, which must lie in the current array (its NUL included).
    If VORN_GetContent(p, n) = VORN_OK Then
        If mCurrentIsA Then
            first = VarPtr(mTextA(0))
            last = UBound(mTextA)
        Else
            first = VarPtr(mTextB(0))
            last = UBound(mTextB)
        End If
        offset = AddressNumber(p) - AddressNumber(first)
        If offset >= 0 And offset + n <= last + 1 Then Exit Sub
    End If
    Err.Raise VORN_ERROR_BASE - VORN_ERR_MISSING, functionName, functionName & _
        " refused: the library reads a text that another VBA project loaded since; " & _
        "call VornReadCommand or VornReadContent first"
End Sub

' An address as a number that never overflows in arithmetic: a 32-bit
' address above 2 GB, which a Long holds as negative, counted from 2^32.
#If VBA7 Then
Private Function AddressNumber(ByVal p As LongPtr) As Double
#Else
Private Function AddressNumber(ByVal p As Long) As Double
#End If
    AddressNumber = p
    If AddressNumber < 0 Then AddressNumber = AddressNumber + 4294967296#
End Function

' The name and meaning of a result code, "VORN_ERR_SHAPE: the text lacks
' ...", or "unknown" for a code the library does not give.
Public Function VornResultText(ByVal code As Long) As String
    Dim resultName As String, meaning As String
    meaning = ResultMeaning(code, resultName)
    If meaning = "" Then
        VornResultText = resultName
    Else
        VornResultText = resultName & ": " & meaning
    End If
End Function

' The meaning of each result code, and its name, in the header's words
' (tests/bindings/check_declarations.py holds them to it).
Private Function ResultMeaning(ByVal code As Long, ByRef resultName As String) As String
    Select Case code
    Case VORN_OK
        resultName = "VORN_OK"
        ResultMeaning = "success"
    Case VORN_ERR_MISSING
        resultName = "VORN_ERR_MISSING"
        ResultMeaning = "a required pointer is null, a length given to a builder or Base64 " & _
            "function or to VORN_SetContent is out of range, nothing is loaded or " & _
            "started, or memory ran out"
    Case VORN_ERR_SHAPE
        resultName = "VORN_ERR_SHAPE"
        ResultMeaning = "the text lacks a delimiter, repeats one, or has one outside the " & _
            "given bounds"
    Case VORN_ERR_STEP
        resultName = "VORN_ERR_STEP"
        ResultMeaning = "the step of VORN_GetExpression is not 0, 1, 2"
    Case Else
        resultName = "unknown"
    End Select
End Function

Private Sub RaiseVorn(ByVal functionName As String, ByVal code As Long)
    Dim resultName As String, meaning As String, message As String
    meaning = ResultMeaning(code, resultName)
    message = functionName & " failed with " & code & " (" & resultName & ")"
    If meaning <> "" Then message = message & ": " & meaning
    Err.Raise VORN_ERROR_BASE - code, functionName, message
End Sub
