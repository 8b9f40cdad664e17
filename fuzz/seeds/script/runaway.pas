?{ A handler that never ends: the step budget stops it. }
procedure Forever;
begin
  while True do
    StringWriter.WriteString('x');
end;

procedure Again(S: string; var Position: Integer);
begin
  NodeClass.Add;
  Again(S, Position);
end;

begin
end.
