// Run-time faults are caught by try/except with clear messages, and the
// last one ends the run with its location.
var
  S: string;
  A: array[1..3] of Integer;
  D: array of Integer;
  L: TStringList;
  I: Integer;

procedure Try1(N: Integer);
begin
  try
    case N of
      1: S[5] := 'x';
      2: A[I + 4] := 1;
      3: D[0] := 1;
      4: L.Add('x');
      5: I := StrToInt('12a');
      6: begin L := TStringList.Create; L.Free; L.Add('y'); end;
      7: begin L := TStringList.Create; L.Delete(3); end;
    end;
  except
    WRITELN(IntToStr(N) + ': ' + ExceptionMessage);
  end;
end;

begin
  S := 'abc';
  I := 0;
  for I := 1 to 7 do
    Try1(I);
  I := 0;
  WRITELN(IntToStr(10 div I));
end.

(*expect
1: Index out of range (5)
2: Index out of range (6)
3: Index out of range (0)
4: Access to a nil object
5: '12a' is not a valid integer value
6: Access to a freed object
7: List index out of bounds (3)
! Division by zero (Main 33:3)
*)
