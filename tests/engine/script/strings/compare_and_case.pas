// Comparisons of strings and characters, and case on strings.
function Kind(const S: string): string;
begin
  case S of
    'div', 'span': Result := 'inline-ish';
    'p': Result := 'block';
    'a'..'c': Result := 'early';
  else
    Result := 'other';
  end;
end;

var
  C: Char;
begin
  WRITELN(Kind('div') + ' ' + Kind('p') + ' ' + Kind('b') + ' ' + Kind('x'));
  C := 'm';
  if (C >= 'a') and (C <= 'z') then WRITELN('lower');
  if C in ['a'..'z', '_'] then WRITELN('in set');
  if 'abc' < 'abd' then WRITELN('less');
  if C = 'm' then WRITELN('char equals');
  if 'm' = C then WRITELN('equals char');
end.

(*expect
inline-ish block early other
lower
in set
less
char equals
equals char
*)
