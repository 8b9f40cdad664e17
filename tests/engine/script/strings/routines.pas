// String routines: positions are 1-based, Copy clamps its range, Delete and
// Insert change a variable, S[i] reads and writes one character.
var
  S, T: string;
  I: Integer;
begin
  S := 'Hello, World';
  WRITELN(Copy(S, 8, 5) + '|' + Copy(S, 8, 100) + '|' + Copy(S, 0, 2) + '|' + Copy(S, 50, 2) + '|');
  WRITELN(IntToStr(Pos('World', S)) + ' ' + IntToStr(Pos('world', S)) + ' ' + IntToStr(Pos('', S)));
  // The first match in a table whose entries all begin alike, one at the end,
  // and a text shorter than what is sought.
  WRITELN(IntToStr(Pos('|td|', '|t|tr|tdx|td|td|')) + ' ' + IntToStr(Pos('ld', S)) + ' ' +
    IntToStr(Pos('Hello, World!', S)));
  T := S;
  Delete(T, 6, 7);
  WRITELN(T);
  Insert(' there', T, 6);
  WRITELN(T);
  WRITELN(UpperCase(S) + ' ' + LowerCase(S));
  WRITELN('[' + Trim(#9'  x y '#13#10) + '][' + TrimLeft('  a ') + '][' + TrimRight('  a ') + ']');
  WRITELN(StringOfChar('-', 5) + PadL('7', 3) + PadR('7', 3) + '|' + PadZ('42', 5));
  WRITELN(StringReplace('a-b-c', '-', '+', [rfReplaceAll]) + ' ' + StringReplace('a-b-c', '-', '+', []));
  WRITELN(StringReplace('aXbxc', 'x', '_', [rfReplaceAll, rfIgnoreCase]));
  WRITELN(IntToStr(CompareText('abc', 'ABC')) + ' ' + IntToStr(CompareStr('a', 'b')));
  if SameText('Script', 'SCRIPT') then WRITELN('same');
  S[1] := 'J';
  WRITELN(S + ' ' + S[2] + IntToStr(Ord(S[3])));
  T := '';
  for I := Length(S) downto 1 do
    T := T + S[I];
  WRITELN(T);
  WRITELN('it''s' + #65#66 + #$43 + '''');
  WRITELN(IntToStr(StrToInt('  -42')) + ' ' + IntToStr(StrToIntDef('x', 7)) + ' ' + IntToHex(255, 4) + ' ' + IntToHex(-1, 2));
  WRITELN(IntToStr(StrToInt('$1F')) + ' ' + IntToStr(StrToInt64('9000000000')));
  SetLength(S, 3);
  WRITELN(S + Chr(33) + UpCase('q'));
end.

(*expect
World|World|He||
8 0 0
10 11 0
Hello
Hello there
HELLO, WORLD hello, world
[x y][a ][  a]
-----  77  |00042
a+b+c a+b-c
a_b_c
0 -1
same
Jello, World e108
dlroW ,olleJ
it'sABC'
-42 7 00FF FFFFFFFF
31 9000000000
Jel!Q
*)
