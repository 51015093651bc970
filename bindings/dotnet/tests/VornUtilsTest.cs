// Checks the C# declarations and safe types against the built library:
// the typical exchange, a refused load, texts of several MB. Exits with 1
// on the first failed check.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using Vorn;

static class VornUtilsTest
{
    static int _checks;

    static void Expect(bool condition, string what)
    {
        _checks++;
        if (!condition) throw new Exception("FAILED: " + what);
    }

    static byte[] B(string s) { return Encoding.ASCII.GetBytes(s); }
    static string S(byte[] b) { return Encoding.ASCII.GetString(b); }

    static void Raises<T>(Action call, string what) where T : Exception
    {
        try { call(); }
        catch (T) { _checks++; return; }
        throw new Exception("FAILED: " + what + " did not raise " + typeof(T).Name);
    }

    static void TypicalExchange()
    {
        var payload = new byte[300];
        for (int i = 0; i < payload.Length; i++) payload[i] = (byte)(i * 37 + 11);
        byte[] encoded = Base64.Encode(payload);
        Expect(S(encoded).Contains("\r\n"), "Base64 text has line breaks");
        Expect(Convert.ToBase64String(payload) == S(encoded).Replace("\r\n", ""),
               "Base64 text matches the framework's");
        byte[] text = CommandBuilder.Build(B("STORE"),
            CommandBuilder.Token(B("file"), B("record.bin")),
            CommandBuilder.Token(B("data"), encoded));
        Expect(S(text).StartsWith("STORE(file=\"record.bin\" data=\"") && S(text).EndsWith("\" )"),
               "built text: " + S(text).Substring(0, 30));

        Expect(S(CommandReader.Load(text)) == "STORE", "command name");
        var tokens = CommandReader.Tokens();
        Expect(tokens.Count == 2, "two tokens");
        Expect(S(tokens[0].Key) == "file" && S(tokens[0].Value) == "record.bin", "first token");
        Expect(S(tokens[1].Key) == " data", "second name keeps its space");
        Expect(Base64.Decode(tokens[1].Value).SequenceEqual(payload), "decoded payload");
        Expect(CommandReader.Expression() == null, "the list has run out");
    }

    static void WalkAndContent()
    {
        CommandReader.Load(B("SET(a=\"1\" b=\"22\" )"));
        Expect(S(CommandReader.Content()) == "a=\"1\" b=\"22\" )", "content with its end mark");
        Expect(S(CommandReader.Expression(Native.PeekNext)) == "a=\"1\"", "peek");
        Expect(S(CommandReader.Expression()) == "a=\"1\"", "take");
        Expect(S(CommandReader.Expression()) == " b=\"22\"", "take the second");
        Expect(S(CommandReader.Expression(Native.StepBack)) == " b=\"22\"", "step back");
        CommandReader.LoadContent(B("x=\"1\" y=\"\""));
        var tokens = CommandReader.Tokens();
        Expect(tokens.Count == 2 && S(tokens[1].Key) == " y" && tokens[1].Value.Length == 0,
               "bare list with an empty value");
    }

    // The library keeps the previous load when a load is refused; the reader
    // must keep that text alive too. Memory is churned between the calls so
    // that a released text would be overwritten.
    static void RefusedLoad()
    {
        var text = B("SET(a=\"1\" b=\"22\" )");
        CommandReader.Load(text);
        Expect(S(CommandReader.Expression()) == "a=\"1\"", "first expression");
        foreach (var bad in new[] { "SET", "SET(a(", "SET(a=\"1\"" })
        {
            try { CommandReader.Load(B(bad)); Expect(false, "load of " + bad + " refused"); }
            catch (VornException e)
            {
                Expect(e.Code == Native.ErrShape && e.Function == "VORN_GetCommand", "code of " + bad);
            }
            for (int i = 0; i < 200; i++)
            {
                IntPtr junk = System.Runtime.InteropServices.Marshal.AllocHGlobal(text.Length + 1);
                for (int k = 0; k <= text.Length; k++)
                    System.Runtime.InteropServices.Marshal.WriteByte(junk, k, (byte)'(');
                System.Runtime.InteropServices.Marshal.FreeHGlobal(junk);
            }
        }
        Expect(CommandReader.TakeToken(out byte[] name, out byte[] value) &&
               S(name) == " b" && S(value) == "22", "the previous text reads on");
        Raises<ArgumentException>(() => CommandReader.Load(B("SET(a=\"1\"\0 )")), "a NUL in a text");
        Raises<VornException>(() => CommandReader.Expression(3), "step 3");
    }

    static void SeveralMegabytes()
    {
        var payload = new byte[6 << 20];
        new Random(7).NextBytes(payload);
        byte[] encoded = Base64.Encode(payload);
        Expect(Base64.Decode(encoded).SequenceEqual(payload), "6 MB through Base64");
        byte[] text = CommandBuilder.Build(B("PUT"), CommandBuilder.Token(B("data"), encoded),
                                           CommandBuilder.Token(B("end"), B("1")));
        Expect(text.Length == encoded.Length + 21, "built text of " + text.Length + " bytes");
        Expect(S(CommandReader.Load(text)) == "PUT", "large text loaded");
        text = null;
        GC.Collect();
        var tokens = CommandReader.Tokens();
        Expect(tokens.Count == 2 && S(tokens[1].Key) == " end", "large text: both tokens");
        Expect(Base64.Decode(tokens[0].Value).SequenceEqual(payload), "large text: payload");
    }

    static void RefusedBuilderArguments()
    {
        Raises<ArgumentException>(() => CommandBuilder.Build(B("X"),
            CommandBuilder.Token(B("a"), B("say \"hi\""))), "a quotation mark in a value");
        Raises<ArgumentException>(() => CommandBuilder.Build(B("X"),
            CommandBuilder.Token(B("a=b"), B("1"))), "an = in a name");
        Raises<ArgumentException>(() => CommandBuilder.Build(B("X\0"),
            CommandBuilder.Token(B("a"), B("1"))), "a NUL in a command name");
        Expect(S(CommandBuilder.Build(B("X"))) == "X()", "a command without tokens");
        try
        {
            CommandBuilder.Build(B("E"), CommandBuilder.Token(B("a"), B("x\"y")));
            Expect(false, "x\"y refused");
        }
        catch (ArgumentException e)
        {
            Expect(e.Message.StartsWith("value holds byte 34 at offset 1, which would not read back"),
                   "the refusal names the piece, the byte and its offset: " + e.Message);
        }
    }

    // Empty data, given as empty arrays, reaches the library as a valid
    // pointer with a count of 0, never as a null pointer.
    static void EmptyData()
    {
        var none = new byte[0];
        Expect(Base64.Encode(none).Length == 0, "empty payload");
        Expect(Base64.Decode(none).Length == 0, "empty Base64 text");
        Expect(S(CommandBuilder.Build(none, CommandBuilder.Token(B("a"), none),
                                      CommandBuilder.Token(B("b"), none))) == "(a=\"\" b=\"\" )",
               "empty command name and values");
        CommandReader.LoadContent(none);
        Expect(CommandReader.Expression() == null, "empty content has no expression");
        Expect(Native.Bytes(none).Length == 1 && Native.Bytes(none)[0] == 0,
               "no bytes go out as one NUL");
    }

    static int Main()
    {
        try
        {
            TypicalExchange();
            WalkAndContent();
            RefusedLoad();
            SeveralMegabytes();
            RefusedBuilderArguments();
            EmptyData();
        }
        catch (Exception e)
        {
            Console.Error.WriteLine(e);
            return 1;
        }
        Console.WriteLine("C# binding: " + _checks + " checks passed");
        return 0;
    }
}
