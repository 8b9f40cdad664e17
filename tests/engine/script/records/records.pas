// Records are values: assignment copies them; fields can be records,
// arrays and strings; with opens their fields; var parameters change them.
type
  TPoint = record
    X, Y: Integer;
  end;
  TShape = record
    Name: string;
    Corners: array[1..2] of TPoint;
  end;

procedure Move(var P: TPoint; DX: Integer);
begin
  P.X := P.X + DX;
end;

function Make(X, Y: Integer): TPoint;
begin
  Result.X := X;
  Result.Y := Y;
end;

var
  A, B: TPoint;
  S, T: TShape;
begin
  A.X := 1;
  A.Y := 2;
  B := A;
  B.X := 10;
  WRITELN(IntToStr(A.X) + ',' + IntToStr(A.Y) + ' ' + IntToStr(B.X) + ',' + IntToStr(B.Y));
  Move(A, 5);
  WRITELN(IntToStr(A.X));
  S.Name := 'line';
  S.Corners[1] := Make(3, 4);
  S.Corners[2] := A;
  T := S;
  T.Corners[1].X := 99;
  T.Name := 'copy';
  WRITELN(S.Name + ' ' + IntToStr(S.Corners[1].X) + ' ' + T.Name + ' ' + IntToStr(T.Corners[1].X));
  with S.Corners[2] do
  begin
    X := 7;
    WRITELN(IntToStr(X + Y));
  end;
  WRITELN(IntToStr(Make(8, 9).Y) + ' ' + IntToStr(SizeOf(TPoint)));
end.

(*expect
1,2 10,2
6
line 3 copy 99
9
9 8
*)
