// String value parameters behave as copies, even where the compiler lends
// the caller's string instead of copying it.
var
  G: string;

procedure ShowAfterChange(S: string);
begin
  G := 'changed';
  WRITELN(S);
end;

procedure ShowAfterVarChange(S: string; var T: string);
begin
  T := 'changed';
  WRITELN(S);
end;

procedure ChangeOwnCopy(S: string);
begin
  S[1] := 'X';
  Delete(S, 2, 1);
  WRITELN(S);
end;

function Inner(const S: string; I: Integer): Char;
begin
  Result := S[I];
end;

function Outer(S: string): string;
var
  I: Integer;
begin
  Result := '';
  for I := Length(S) downto 1 do
    Result := Result + Inner(S, I);
end;

procedure Locals;
var
  L: string;
begin
  L := 'orig';
  ShowAfterVarChange(L, L);
  L := 'mine';
  ChangeOwnCopy(L);
  WRITELN(L);
end;

begin
  G := 'orig';
  ShowAfterChange(G);
  Locals;
  WRITELN(Outer('abc') + Outer(G + '!'));
end.

(*expect
orig
orig
Xne
mine
cba!degnahc
*)
