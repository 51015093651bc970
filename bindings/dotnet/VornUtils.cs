// VORN_Utils for .NET and Mono hosts: the thirteen functions (Native) and
// small safe types over them (CommandReader, CommandBuilder, Base64).
//
// The library name "VORN_Utils" is found as VORN_Utils.dll on Windows and
// as libVORN_Utils.so on Linux (beside the program, or where the system's
// loader looks: LD_LIBRARY_PATH, the installed libraries). On Windows the
// DLL must match the process: an x86 (32-bit) process loads the x86 DLL,
// an x64 process the x64 DLL. StdCall is the convention of the 32-bit DLL;
// x64 and Linux have one convention and ignore it.
//
// Texts are bytes: no character set is assumed. Everything the safe types
// hand out is a copy that the caller owns.

using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Vorn
{
    // The exports as they are. The parser keeps pointers into the text it is
    // given, so its text is an IntPtr to memory that the caller keeps alive
    // and unchanged, NUL-terminated, until the next successful load
    // (CommandReader does that). What the builder and Base64 copy may be a
    // byte array. Results in library buffers are IntPtr: copy them before
    // the next call of their family, never free them.
    public static class Native
    {
        public const string Library = "VORN_Utils";
        const CallingConvention Cc = CallingConvention.StdCall;

        public const int Ok = 0;
        public const int ErrMissing = -1;
        public const int ErrShape = -2;
        public const int ErrStep = -3;

        public const int PeekNext = 0;
        public const int TakeNext = 1;
        public const int StepBack = 2;

        // Parser.
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern int VORN_GetCommand(IntPtr text, int length,
            out IntPtr name, out int nameLength);
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern int VORN_GetContent(out IntPtr content, out int length);
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern int VORN_SetContent(IntPtr data, int length);
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern int VORN_GetExpression(out IntPtr expression,
            out int expressionLength, int step);
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern int VORN_GetToken(IntPtr expression, int length,
            out IntPtr name, out int nameLength, out IntPtr value, out int valueLength);

        // Builder.
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern int VORN_AddCommand(byte[] name, int length);
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern int VORN_AddToken(byte[] name, int nameLength,
            byte[] value, int valueLength);
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern int VORN_AddContent(byte[] data, int count);
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern IntPtr VORN_GetSyntaxStr();
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern void VORN_SyntaxFreeMem();

        // Base64.
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern IntPtr VORN_Base64Encode(byte[] data, int count);
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern IntPtr VORN_Base64Decode(byte[] text, ref int length);
        [DllImport(Library, CallingConvention = Cc, ExactSpelling = true)]
        public static extern void VORN_Base64FreeMem();

        // data, or for no bytes an array of one NUL: the library takes a null
        // pointer as missing data, and whether the marshaller passes one for
        // an empty array is its choice (Mono passes a valid pointer, a
        // "fixed" statement gives null). The count passed stays 0.
        static readonly byte[] NoBytes = new byte[1];
        public static byte[] Bytes(byte[] data)
        {
            return data.Length == 0 ? NoBytes : data;
        }

        // A copy of n bytes at p (none when p is null or n is not positive).
        public static byte[] Copy(IntPtr p, int n)
        {
            var bytes = new byte[p == IntPtr.Zero || n < 0 ? 0 : n];
            if (bytes.Length > 0) Marshal.Copy(p, bytes, 0, bytes.Length);
            return bytes;
        }

        // A copy of the NUL-terminated text at p. It reads in blocks that
        // never cross a 4096-byte boundary, so it touches no page beyond
        // the one that holds the NUL.
        public static byte[] CopyText(IntPtr p)
        {
            var text = new System.IO.MemoryStream();
            if (p == IntPtr.Zero) return text.ToArray();
            var block = new byte[4096];
            for (long at = p.ToInt64(); ; )
            {
                int n = 4096 - (int)(at & 4095);
                Marshal.Copy(new IntPtr(at), block, 0, n);
                int nul = Array.IndexOf(block, (byte)0, 0, n);
                text.Write(block, 0, nul >= 0 ? nul : n);
                if (nul >= 0) return text.ToArray();
                at += n;
            }
        }
    }

    public sealed class VornException : Exception
    {
        public string Function { get; }
        public int Code { get; }   // the negative result code; 0 for a null result

        public VornException(string function, int code)
            : base(function + " failed with " + code + ": " + Meaning(code))
        {
            Function = function;
            Code = code;
        }

        static string Meaning(int code)
        {
            switch (code)
            {
                case Native.ErrMissing: return "missing input, nothing loaded or started, or out of memory";
                case Native.ErrShape: return "the text does not have the expected shape";
                case Native.ErrStep: return "the step is not PeekNext, TakeNext or StepBack";
                case 0: return "the library returned no result";
                default: return "unknown result code";
            }
        }

        internal static int Check(string function, int code)
        {
            if (code < 0) throw new VornException(function, code);
            return code;
        }
    }

    // Reads command texts. The parser's state is the process's, so is the
    // text it points into: this class keeps one copy in unmanaged memory for
    // the whole process and lets the previous copy go only after a new load
    // succeeded (a refused load leaves the library on the previous text).
    // Calls are serialised through one lock; a walk through the tokens of
    // one text still belongs to one thread at a time.
    public static class CommandReader
    {
        static readonly object Gate = new object();
        static IntPtr _text;   // NUL-terminated copy the parser points into

        // Loads a command text; returns its command name.
        public static byte[] Load(byte[] text)
        {
            return Load(text, true);
        }

        // Loads a bare list of expressions: a="1" b="2".
        public static void LoadContent(byte[] data)
        {
            Load(data, false);
        }

        static byte[] Load(byte[] text, bool command)
        {
            if (text == null) throw new ArgumentNullException(nameof(text));
            int nul = Array.IndexOf(text, (byte)0);
            if (nul >= 0)
                throw new ArgumentException("the text holds a NUL at offset " + nul +
                    "; the library reads no further", nameof(text));
            IntPtr copy = Marshal.AllocHGlobal(text.Length + 1);
            Marshal.Copy(text, 0, copy, text.Length);
            Marshal.WriteByte(copy, text.Length, 0);
            lock (Gate)
            {
                int code;
                IntPtr name = IntPtr.Zero;
                int nameLength = 0;
                if (command)
                    code = Native.VORN_GetCommand(copy, text.Length, out name, out nameLength);
                else
                    code = Native.VORN_SetContent(copy, text.Length);
                if (code < 0)
                {
                    Marshal.FreeHGlobal(copy);   // the library still reads _text
                    throw new VornException(command ? "VORN_GetCommand" : "VORN_SetContent", code);
                }
                IntPtr previous = _text;
                _text = copy;
                if (previous != IntPtr.Zero) Marshal.FreeHGlobal(previous);
                return Native.Copy(name, nameLength);
            }
        }

        // The next (TakeNext, PeekNext) or previous (StepBack) expression, or
        // null when there is none.
        public static byte[] Expression(int step = Native.TakeNext)
        {
            lock (Gate)
            {
                VornException.Check("VORN_GetExpression",
                    Native.VORN_GetExpression(out IntPtr e, out int n, step));
                return e == IntPtr.Zero ? null : Native.Copy(e, n);
            }
        }

        // Takes the next expression and splits it. False when the list has
        // run out.
        public static bool TakeToken(out byte[] name, out byte[] value)
        {
            lock (Gate)
            {
                name = value = null;
                VornException.Check("VORN_GetExpression",
                    Native.VORN_GetExpression(out IntPtr e, out int n, Native.TakeNext));
                if (e == IntPtr.Zero) return false;
                VornException.Check("VORN_GetToken", Native.VORN_GetToken(e, n,
                    out IntPtr tn, out int tnl, out IntPtr tv, out int tvl));
                name = Native.Copy(tn, tnl);
                value = Native.Copy(tv, tvl);
                return true;
            }
        }

        // Every remaining token. Names keep the space that separates them
        // from the expression before.
        public static List<KeyValuePair<byte[], byte[]>> Tokens()
        {
            var tokens = new List<KeyValuePair<byte[], byte[]>>();
            while (TakeToken(out byte[] name, out byte[] value))
                tokens.Add(new KeyValuePair<byte[], byte[]>(name, value));
            return tokens;
        }

        // What remains from the cursor, its end mark included.
        public static byte[] Content()
        {
            lock (Gate)
            {
                VornException.Check("VORN_GetContent",
                    Native.VORN_GetContent(out IntPtr p, out int n));
                return Native.Copy(p, n);
            }
        }
    }

    // Builds a command text in the library's buffer and hands out a copy.
    public static class CommandBuilder
    {
        static readonly object Gate = new object();

        public static byte[] Build(byte[] command, params KeyValuePair<byte[], byte[]>[] tokens)
        {
            if (command == null) throw new ArgumentNullException(nameof(command));
            Refuse(command, "\0(", "command name");
            foreach (var token in tokens)
            {
                Refuse(token.Key, "\0=()", "name");
                Refuse(token.Value, "\0\"()", "value");
            }
            lock (Gate)
            {
                try
                {
                    VornException.Check("VORN_AddCommand",
                        Native.VORN_AddCommand(Native.Bytes(command), command.Length));
                    foreach (var token in tokens)
                        VornException.Check("VORN_AddToken", Native.VORN_AddToken(
                            Native.Bytes(token.Key), token.Key.Length,
                            Native.Bytes(token.Value), token.Value.Length));
                    IntPtr text = Native.VORN_GetSyntaxStr();
                    if (text == IntPtr.Zero) throw new VornException("VORN_GetSyntaxStr", 0);
                    return Native.CopyText(text);
                }
                finally
                {
                    Native.VORN_SyntaxFreeMem();
                }
            }
        }

        public static KeyValuePair<byte[], byte[]> Token(byte[] name, byte[] value)
        {
            return new KeyValuePair<byte[], byte[]>(name, value);
        }

        // A piece holding one of these would not read back as given (the rule
        // of docs/hosts.md, "What the helpers refuse").
        static void Refuse(byte[] bytes, string refused, string what)
        {
            if (bytes == null) throw new ArgumentNullException(what);
            foreach (char c in refused)
            {
                int at = Array.IndexOf(bytes, (byte)c);
                if (at >= 0)
                    throw new ArgumentException(what + " holds byte " + (int)c + " at offset " +
                        at + ", which would not read back", what);
            }
        }
    }

    public static class Base64
    {
        static readonly object Gate = new object();

        // Base64 text, CR LF after every 76 characters.
        public static byte[] Encode(byte[] data)
        {
            if (data == null) throw new ArgumentNullException(nameof(data));
            lock (Gate)
            {
                IntPtr text = Native.VORN_Base64Encode(Native.Bytes(data), data.Length);
                if (text == IntPtr.Zero) throw new VornException("VORN_Base64Encode", 0);
                byte[] copy = Native.CopyText(text);
                Native.VORN_Base64FreeMem();
                return copy;
            }
        }

        // The bytes the text encodes; bytes outside the alphabet are passed over.
        public static byte[] Decode(byte[] text)
        {
            if (text == null) throw new ArgumentNullException(nameof(text));
            lock (Gate)
            {
                int length = text.Length;
                IntPtr data = Native.VORN_Base64Decode(Native.Bytes(text), ref length);
                if (data == IntPtr.Zero) throw new VornException("VORN_Base64Decode", 0);
                byte[] copy = Native.Copy(data, length);
                Native.VORN_Base64FreeMem();
                return copy;
            }
        }
    }
}
