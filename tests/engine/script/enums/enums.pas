// Enumerations: Ord, Succ, Pred, Low, High, loops and case over them, and
// typecasts from integers.
type
  TDay = (Mon, Tue, Wed, Thu, Fri);

function Name(D: TDay): string;
begin
  case D of
    Mon: Result := 'Mon';
    Tue..Thu: Result := 'Mid';
  else
    Result := 'Fri';
  end;
end;

var
  D: TDay;
  S: string;
begin
  S := '';
  for D := Low(TDay) to High(TDay) do
    S := S + Name(D) + IntToStr(Ord(D)) + ' ';
  WRITELN(S);
  D := Succ(Mon);
  if D = Tue then WRITELN('succ');
  if Pred(Fri) > D then WRITELN('order');
  D := TDay(4);
  WRITELN(Name(D));
end.

(*expect
Mon0 Mid1 Mid2 Mid3 Fri4 
succ
order
Fri
*)
