program Hello;

var
  I, Total: Integer;
  S: string;

function Twice(X: Integer): Integer;
begin
  Result := X * 2;
end;

procedure AddTo(var Acc: Integer; N: Integer);
begin
  Acc := Acc + N;
end;

begin
  Total := 0;
  for I := 1 to 10 do
    AddTo(Total, Twice(I));
  WRITELN('Total = ' + IntToStr(Total));
  S := 'abc';
  S := S + 'def';
  WRITELN(S + ' ' + IntToStr(Length(S)));
end.

(*expect
Total = 110
abcdef 6
*)
