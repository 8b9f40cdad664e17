{ Constants, types, comments of all three kinds, case-insensitive names,
  hexadecimal and character literals, typecasts and integer widths. }
program Declarations;

uses Classes, SysUtils;

const
  Max = 10;
  Doubled = Max * 2;
  Greeting = 'hi' + #33;
  Mask = $0F;
  Nl = #13#10;

type
  TSmall = 1..5;
  TName = string;

var
  B: Byte;
  W: Word;
  SI: ShortInt;
  L: LongInt;
  C: Cardinal;
  I64: Int64;
  Ch: Char;
  N: TName;
  Flag: Boolean;
  WS: WideString;
  S: AnsiString;
begin
  (* mixed case: *)
  WriteLn(IntToStr(DOUBLED) + ' ' + greeting + ' ' + IntToStr(mask and $FF)); // trailing comment
  B := 255;
  B := B + 1;
  W := 65535;
  Inc(W);
  SI := 127;
  Inc(SI);
  C := 4294967295;
  L := 2147483647;
  Inc(L);
  I64 := 2147483647;
  Inc(I64);
  WRITELN(IntToStr(B) + ' ' + IntToStr(W) + ' ' + IntToStr(SI) + ' ' + IntToStr(C) + ' ' + IntToStr(L) + ' ' + IntToStr(I64));
  Ch := Char(65 + 2);
  WRITELN(Ch + IntToStr(Integer('A')) + IntToStr(Ord(True)) + IntToStr(High(TSmall)));
  N := 'name';
  WS := N;
  S := WS;
  Flag := Length(S) = 4;
  if Flag then WRITELN(S + IntToStr(Length(Nl)));
  WRITELN(IntToStr(-7 div 2) + ' ' + IntToStr(-(3 - 5)) + ' ' + IntToStr(Ord(Odd(3) xor False)));
end.

(*expect
20 hi! 15
0 0 -128 4294967295 -2147483648 2147483648
C6515
name2
-3 2 1
*)
