ÿ{ Handlers of every kind: the first procedure of each heading is bound to
  the handlers the first byte chooses. }
var
  Count: Integer;

procedure PreFile(var S: string; var Position: Integer);
begin
  Count := 0;
end;

function PreTag(S: string; var Position: Integer): Boolean;
begin
  Result := (Position < Length(S)) and (S[Position + 1] = '%');
  if Result then
    while (Position <= Length(S)) and (S[Position] <> '>') do
      Position := Position + 1;
end;

procedure PostTag(S: string; var Position: Integer);
begin
  if SameText(NodeClass.Name, 'i') then
    NodeClass.Delete;
end;

procedure Walk;
begin
  while NodeClass.PreviousNode do
    Count := Count + 1;
  repeat
    if NodeClass.NodeType = ntComment then
      NodeClass.Name := ''
    else if NodeClass.NodeType = ntText then
      NodeClass.Value := NodeClass.Name;
  until not NodeClass.NextNode;
end;

begin
  WriteLn('loaded');
end.
