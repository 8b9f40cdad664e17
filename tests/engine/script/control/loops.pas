// Loops with Break and Continue, repeat/until, while, for downto, nested
// exits, and case on ordinals with ranges.
var
  I, J, N: Integer;
  S: string;

function FirstOver(Limit: Integer): Integer;
var
  K: Integer;
begin
  Result := -1;
  for K := 0 to 100 do
    if K * K > Limit then
    begin
      Result := K;
      Exit;
    end;
end;

function Classify(N: Integer): string;
begin
  case N of
    0: Result := 'zero';
    1..9: Result := 'digit';
    10, 20, 30: Result := 'round';
  else
    Result := 'big';
  end;
end;

begin
  S := '';
  for I := 1 to 10 do
  begin
    if I mod 2 = 0 then Continue;
    if I > 7 then Break;
    S := S + IntToStr(I);
  end;
  WRITELN(S);
  N := 0;
  repeat
    Inc(N, 3);
  until N > 10;
  WRITELN(IntToStr(N));
  I := 10;
  while I > 0 do
  begin
    Dec(I, 4);
    if I = 2 then Break;
  end;
  WRITELN(IntToStr(I));
  S := '';
  for I := 3 downto 1 do
    for J := 1 to I do
      S := S + IntToStr(J);
  WRITELN(S);
  WRITELN(IntToStr(FirstOver(50)));
  WRITELN(Classify(0) + ' ' + Classify(5) + ' ' + Classify(20) + ' ' + Classify(11));
  for I := 5 to 1 do WRITELN('never');
  if not (1 > 2) and ((3 xor 1) = 2) and (7 div 2 = 3) and (-7 mod 3 = -1) and (1 shl 4 = 16) then
    WRITELN('operators');
  N := 0;
  if (N = 0) or (1 div N = 0) then WRITELN('short-circuit');
end.

(*expect
1357
12
2
123121
8
zero digit round big
operators
short-circuit
*)
