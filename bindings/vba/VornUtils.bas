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
' finds it by name.
'
' Texts: VBA strings are converted to bytes of the system's ANSI code page
' (StrConv) and back. The parser keeps pointers into its text until the
' next load: the text is kept here in a module-level Byte array, and a new
' text becomes the one kept only after the library accepted it (a refused
' load leaves the library reading the previous text, which stays alive).
' Results of the builder and Base64 live in library buffers until the next
' call of their family: the functions here copy them out at once.
Option Explicit

Public Const VORN_OK As Long = 0
Public Const VORN_ERR_MISSING As Long = -1
Public Const VORN_ERR_SHAPE As Long = -2
Public Const VORN_ERR_STEP As Long = -3

Public Const VORN_PeekNext As Long = 0
Public Const VORN_TakeNext As Long = 1
Public Const VORN_StepBack As Long = 2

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
Private Declare PtrSafe Function LoadLibraryA Lib "kernel32" (ByVal path As String) As LongPtr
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
Private Declare Function LoadLibraryA Lib "kernel32" (ByVal path As String) As Long
#End If

' The texts the parser may read: mTextA when mCurrentIsA, else mTextB, is
' the one loaded. A new text goes into the other array, which the library
' does not read, and becomes current only when its load succeeded.
Private mTextA() As Byte
Private mTextB() As Byte
Private mCurrentIsA As Boolean

' Loads VORN_Utils.dll from a folder: folder\x64\ or folder\x86\ (the one
' for this Office's bitness) first, then folder\ itself. True when loaded.
Public Function VornUseFolder(ByVal folder As String) As Boolean
    Dim arch As String
#If Win64 Then
    arch = "x64"
#Else
    arch = "x86"
#End If
    If Right$(folder, 1) <> "\" Then folder = folder & "\"
    VornUseFolder = LoadLibraryA(folder & arch & "\VORN_Utils.dll") <> 0
    If Not VornUseFolder Then VornUseFolder = LoadLibraryA(folder & "VORN_Utils.dll") <> 0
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
        mTextB = StrConv(text & vbNullChar, vbFromUnicode)   ' bytes and a NUL
        code = VORN_GetCommand(mTextB(0), UBound(mTextB), namePtr, nameLength)
    Else
        mTextA = StrConv(text & vbNullChar, vbFromUnicode)
        code = VORN_GetCommand(mTextA(0), UBound(mTextA), namePtr, nameLength)
    End If
    If code < 0 Then RaiseVorn "VORN_GetCommand", code   ' the current text stays
    mCurrentIsA = Not mCurrentIsA
    VornReadCommand = CopyText(namePtr, nameLength)
End Function

' Loads a bare list of expressions: a="1" b="2".
Public Sub VornReadContent(ByVal data As String)
    Dim code As Long
    If mCurrentIsA Then
        mTextB = StrConv(data & vbNullChar, vbFromUnicode)
        code = VORN_SetContent(mTextB(0), UBound(mTextB))
    Else
        mTextA = StrConv(data & vbNullChar, vbFromUnicode)
        code = VORN_SetContent(mTextA(0), UBound(mTextA))
    End If
    If code < 0 Then RaiseVorn "VORN_SetContent", code
    mCurrentIsA = Not mCurrentIsA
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
    code = VORN_GetExpression(e, el, VORN_TakeNext)
    If code < 0 Then RaiseVorn "VORN_GetExpression", code
    If e = 0 Then Exit Function
    code = VORN_GetToken(e, el, n, nl, v, vl)
    If code < 0 Then RaiseVorn "VORN_GetToken", code
    tokenName = CopyText(n, nl)
    tokenValue = CopyText(v, vl)     ' "" for an empty value
    VornNextToken = True
End Function

' A command text: VornBuild("SET", "a", "1", "b", "22") = "SET(a=""1"" b=""22"" )".
Public Function VornBuild(ByVal commandName As String, ParamArray namesAndValues() As Variant) As String
    Dim b() As Byte, v() As Byte, i As Long, code As Long, failed As String
#If VBA7 Then
    Dim p As LongPtr
#Else
    Dim p As Long
#End If
    If (UBound(namesAndValues) - LBound(namesAndValues)) Mod 2 = 0 Then
        Err.Raise 5, "VornBuild", "names and values come in pairs"
    End If
    b = StrConv(commandName & vbNullChar, vbFromUnicode)
    code = VORN_AddCommand(b(0), UBound(b))
    failed = "VORN_AddCommand"
    For i = LBound(namesAndValues) To UBound(namesAndValues) - 1 Step 2
        If code < 0 Then Exit For
        b = StrConv(CStr(namesAndValues(i)) & vbNullChar, vbFromUnicode)
        v = StrConv(CStr(namesAndValues(i + 1)) & vbNullChar, vbFromUnicode)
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

' Base64 text of the string's ANSI bytes, CR LF after every 76 characters.
Public Function VornEncode(ByVal data As String) As String
    Dim b() As Byte
#If VBA7 Then
    Dim p As LongPtr
#Else
    Dim p As Long
#End If
    b = StrConv(data & vbNullChar, vbFromUnicode)
    p = VORN_Base64Encode(b(0), UBound(b))
    VornEncode = CopyText(p, -1)
    VORN_Base64FreeMem
    If p = 0 Then RaiseVorn "VORN_Base64Encode", VORN_ERR_MISSING
End Function

' The bytes that a Base64 text encodes, as a string of the ANSI code page.
Public Function VornDecode(ByVal text As String) As String
    Dim b() As Byte, n As Long
#If VBA7 Then
    Dim p As LongPtr
#Else
    Dim p As Long
#End If
    b = StrConv(text & vbNullChar, vbFromUnicode)
    n = UBound(b)
    p = VORN_Base64Decode(b(0), n)
    VornDecode = CopyText(p, n)
    VORN_Base64FreeMem
    If p = 0 Then RaiseVorn "VORN_Base64Decode", VORN_ERR_MISSING
End Function

' A copy of n bytes at p as a string (n < 0: up to the NUL; "" for none).
#If VBA7 Then
Private Function CopyText(ByVal p As LongPtr, ByVal n As Long) As String
#Else
Private Function CopyText(ByVal p As Long, ByVal n As Long) As String
#End If
    Dim b() As Byte
    If p = 0 Then Exit Function
    If n < 0 Then n = lstrlenA(p)
    If n <= 0 Then Exit Function
    ReDim b(0 To n - 1)
    RtlMoveMemory b(0), p, n
    CopyText = StrConv(b, vbUnicode)
End Function

Private Sub RaiseVorn(ByVal functionName As String, ByVal code As Long)
    Err.Raise VORN_ERROR_BASE - code, functionName, functionName & " failed with " & code
End Sub
