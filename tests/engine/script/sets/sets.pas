// Sets of characters and enumerations: in, union, difference,
// intersection, comparison, Include and Exclude.
type
  TColor = (Red, Green, Blue);
  TColors = set of TColor;

var
  Vowels, Letters: set of Char;
  C: TColors;
  Ch: Char;
  S: string;
begin
  Vowels := ['a', 'e', 'i', 'o', 'u'];
  Letters := ['a'..'z'];
  S := '';
  for Ch := 'a' to 'h' do
    if Ch in Letters - Vowels then
      S := S + Ch;
  WRITELN(S);
  C := [Red];
  Include(C, Blue);
  if (Blue in C) and not (Green in C) then WRITELN('red+blue');
  Exclude(C, Red);
  if C = [Blue] then WRITELN('blue only');
  if [Blue] <= C + [Green] then WRITELN('subset');
  if Vowels * ['a', 'b'] = ['a'] then WRITELN('intersection');
  C := [];
  if not (Red in C) then WRITELN('empty');
end.

(*expect
bcdfgh
red+blue
blue only
subset
intersection
empty
*)
