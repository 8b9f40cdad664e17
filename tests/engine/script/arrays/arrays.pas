// Static arrays with any bounds, dynamic arrays with SetLength, Low, High
// and Length, arrays as var parameters, and shared dynamic arrays.
type
  TInts = array of Integer;

var
  Fixed: array[-1..1] of string;
  Grid: array[1..2, 1..3] of Integer;
  D, E: TInts;
  I, J, Sum: Integer;

procedure Fill(var A: TInts; N: Integer);
var
  K: Integer;
begin
  SetLength(A, N);
  for K := 0 to N - 1 do
    A[K] := K * K;
end;

begin
  Fixed[-1] := 'a';
  Fixed[0] := 'b';
  Fixed[1] := 'c';
  WRITELN(Fixed[-1] + Fixed[0] + Fixed[1] + ' ' + IntToStr(Low(Fixed)) + '..' + IntToStr(High(Fixed)));
  for I := 1 to 2 do
    for J := 1 to 3 do
      Grid[I, J] := I * 10 + J;
  WRITELN(IntToStr(Grid[2, 3]) + ' ' + IntToStr(Grid[1][2]));
  Fill(D, 5);
  Sum := 0;
  for I := Low(D) to High(D) do
    Sum := Sum + D[I];
  WRITELN(IntToStr(Length(D)) + ' ' + IntToStr(Sum));
  E := D;
  E[0] := 100;
  WRITELN(IntToStr(D[0]));
  SetLength(D, 2);
  WRITELN(IntToStr(Length(D)) + ' ' + IntToStr(D[1]) + ' ' + IntToStr(Length(E)));
  Inc(D[1], 10);
  WRITELN(IntToStr(D[1]));
end.

(*expect
abc -1..1
23 12
5 30
100
2 1 5
11
*)
