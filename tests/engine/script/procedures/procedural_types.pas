// Procedural types: variables holding procedures, called through them.
type
  TFilter = function(const S: string): string;

function Up(const S: string): string;
begin
  Result := UpperCase(S);
end;

function Twice(const S: string): string;
begin
  Result := S + S;
end;

function Apply(F: TFilter; const S: string): string;
begin
  Result := F(S);
end;

var
  F: TFilter;
begin
  F := Up;
  WRITELN(F('abc'));
  F := @Twice;
  WRITELN(Apply(F, 'xy') + ' ' + Apply(Up, 'q'));
  F := nil;
  if not Assigned(F) then WRITELN('nil');
  F('boom');
end.

(*expect
ABC
xyxy Q
nil
! Nil access: Call of a nil procedure value (Main 29:3)
*)
