// A by-reference argument inside an array or record: its index is computed
// once, and the callee may even drop the array while it holds the element.
type
  TPair = record
    Key, Value: string;
  end;

var
  Calls: Integer;
  A: array[0..2] of Integer;
  D: array of string;
  Pairs: array of TPair;

function Idx: Integer;
begin
  Inc(Calls);
  Result := 1;
end;

procedure SetIt(var X: Integer);
begin
  X := 42;
end;

procedure Drop(var S: string);
begin
  SetLength(D, 0);
  S := 'still safe';
  WRITELN(S);
end;

procedure Fill(var P: TPair);
begin
  P.Key := 'k';
  P.Value := 'v';
end;

begin
  SetIt(A[Idx]);
  WRITELN(IntToStr(A[1]) + ' ' + IntToStr(Calls));
  SetLength(D, 1);
  Drop(D[0]);
  WRITELN(IntToStr(Length(D)));
  SetLength(Pairs, 2);
  Fill(Pairs[1]);
  WRITELN(Pairs[1].Key + '=' + Pairs[1].Value + ' [' + Pairs[0].Key + ']');
end.

(*expect
42 1
still safe
0
k=v []
*)
