// Floating point: arithmetic, conversions, Round (to even), Trunc, Int,
// Frac, Sqrt, FloatToStr and StrToFloat.
var
  X: Double;
  S: Single;
  N: Integer;
begin
  X := 7 / 2;
  WRITELN(FloatToStr(X) + ' ' + FloatToStr(X * 2) + ' ' + FloatToStr(1e20) + ' ' + FloatToStr(0.00001));
  WRITELN(IntToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Trunc(-2.7)) + ' ' + IntToStr(Round(-2.6)));
  WRITELN(FloatToStr(Int(2.75)) + ' ' + FloatToStr(Frac(2.75)) + ' ' + FloatToStr(Sqrt(16)) + ' ' + FloatToStr(Abs(-1.5)));
  N := 3;
  X := N;
  X := X + StrToFloat('0.25');
  WRITELN(FloatToStr(X));
  if X > 3 then WRITELN('greater');
  S := 0.1;
  WRITELN(Format('%.7f', [S]));
  WRITELN(FloatToStr(Sqr(1.5)) + ' ' + IntToStr(Sqr(12)) + ' ' + IntToStr(Abs(-12)));
  WRITELN(Format('%.4f', [Pi]));
end.

(*expect
3.5 7 1E20 1E-5
2 4 -2 -3
2 0.75 4 1.5
3.25
greater
0.1000000
2.25 144 12
3.1416
*)
